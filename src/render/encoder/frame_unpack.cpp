#include "render/encoder/frame_unpack.h"

#include <lz4frame.h>

#include <algorithm>
#include <string_view>

namespace vorlane::render::encoder {

namespace {
constexpr std::size_t kOutPiece = 1 << 20;

// LZ4's error names read "ERROR_contentChecksum_invalid"; the reader wants the cause.
std::string cause(std::size_t code) {
    std::string_view name = LZ4F_getErrorName(code);
    if (name.substr(0, 6) == "ERROR_") name.remove_prefix(6);
    std::string text(name);
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}
}  // namespace

struct FrameUnpacker::Stream {
    LZ4F_dctx* context = nullptr;
};

FrameUnpacker::FrameUnpacker(std::uint64_t frame_bytes)
    : stream_(std::make_unique<Stream>()), frame_bytes_(frame_bytes), out_(kOutPiece) {
    if (LZ4F_isError(LZ4F_createDecompressionContext(&stream_->context, LZ4F_VERSION))) stream_->context = nullptr;
}

void FrameUnpacker::begin(std::uint32_t number) {
    number_ = number;
    produced_ = 0;
    ended_ = false;
    failure_.reset();
    // A frame left part way (damaged, or its reader gone) leaves the context inside it.
    if (stream_->context) LZ4F_resetDecompressionContext(stream_->context);
    else failed("Failed to unpack frame " + std::to_string(number_) + ": no memory for LZ4");
}

FrameUnpacker::~FrameUnpacker() {
    if (stream_->context) LZ4F_freeDecompressionContext(stream_->context);
}

FrameUnpacker::Step FrameUnpacker::failed(std::string text) {
    failure_ = std::move(text);
    return Step::Failed;
}

FrameUnpacker::Step FrameUnpacker::take(const char* data, std::size_t size, const Sink& sink) {
    if (failure_) return Step::Failed;
    const std::string frame = "Frame " + std::to_string(number_);
    while (true) {
        if (ended_) {
            return size == 0 ? Step::Going : failed(frame + " is damaged: data follows the end of its packed frame");
        }
        // One byte of room past the frame's end, so that a frame yielding more is seen to.
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(out_.size(), frame_bytes_ - produced_ + 1));
        std::size_t got = room;
        std::size_t used = size;
        const std::size_t hint = LZ4F_decompress(stream_->context, out_.data(), &got, data, &used, nullptr);
        if (LZ4F_isError(hint)) return failed(frame + " is damaged: " + cause(hint));
        data += used;
        size -= used;
        if (produced_ + got > frame_bytes_) {
            return failed(frame + " is damaged: it unpacks to more than its " + std::to_string(frame_bytes_) + " bytes");
        }
        produced_ += got;
        if (got > 0 && !sink(out_.data(), got)) return Step::Refused;
        // 0: the frame has ended, its checksum checked.
        if (hint == 0) ended_ = true;
        // Done with this piece once all of it is taken and nothing more waits inside (the output was not full).
        else if (size == 0 && got < room) return Step::Going;
        else if (used == 0 && got == 0) return Step::Going;
    }
}

std::optional<std::string> FrameUnpacker::finish() {
    if (failure_) return failure_;
    if (produced_ != frame_bytes_) {
        failed("Frame " + std::to_string(number_) + " is incomplete: it unpacks to " + std::to_string(produced_) +
               " of its " + std::to_string(frame_bytes_) + " bytes");
    } else if (!ended_) {
        failed("Frame " + std::to_string(number_) + " is damaged: its packed frame is cut short");
    }
    return failure_;
}

}  // namespace vorlane::render::encoder

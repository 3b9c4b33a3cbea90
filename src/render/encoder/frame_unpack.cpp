#include "render/encoder/frame_unpack.h"

#include <zlib.h>

#include <algorithm>

namespace vorlane::render::encoder {

namespace {
constexpr std::size_t kOutPiece = 1 << 20;
}  // namespace

struct FrameUnpacker::Stream {
    z_stream z{};
    bool open = false;
};

FrameUnpacker::FrameUnpacker(std::uint32_t number, std::uint64_t frame_bytes)
    : stream_(std::make_unique<Stream>()), number_(number), frame_bytes_(frame_bytes), out_(kOutPiece) {
    stream_->open = ::inflateInit(&stream_->z) == Z_OK;
    if (!stream_->open) failed("Failed to unpack frame " + std::to_string(number_) + ": no memory for zlib");
}

FrameUnpacker::~FrameUnpacker() {
    if (stream_->open) ::inflateEnd(&stream_->z);
}

FrameUnpacker::Step FrameUnpacker::failed(std::string text) {
    failure_ = std::move(text);
    return Step::Failed;
}

FrameUnpacker::Step FrameUnpacker::take(const char* data, std::size_t size, const Sink& sink) {
    if (failure_) return Step::Failed;
    const std::string frame = "Frame " + std::to_string(number_);
    if (ended_) {
        return size == 0 ? Step::Going : failed(frame + " is damaged: data follows the end of its packed stream");
    }
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    while (z.avail_in > 0 && !ended_) {
        // One byte of room past the frame's end, so that a stream yielding more is seen to.
        const std::uint64_t room = std::min<std::uint64_t>(out_.size(), frame_bytes_ - produced_ + 1);
        z.next_out = reinterpret_cast<Bytef*>(out_.data());
        z.avail_out = static_cast<uInt>(room);
        const int status = ::inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return failed(frame + " is damaged: " + (z.msg ? z.msg : "its packed stream cannot be read"));
        }
        const std::size_t got = static_cast<std::size_t>(room - z.avail_out);
        if (produced_ + got > frame_bytes_) {
            return failed(frame + " is damaged: it unpacks to more than its " + std::to_string(frame_bytes_) + " bytes");
        }
        produced_ += got;
        if (got > 0 && !sink(out_.data(), got)) return Step::Refused;
        if (status == Z_STREAM_END) ended_ = true;
        else if (status == Z_BUF_ERROR && got == 0) break;  // wants more input than this piece holds
    }
    if (ended_ && z.avail_in > 0) return failed(frame + " is damaged: data follows the end of its packed stream");
    return Step::Going;
}

std::optional<std::string> FrameUnpacker::finish() {
    if (failure_) return failure_;
    if (produced_ != frame_bytes_) {
        failed("Frame " + std::to_string(number_) + " is incomplete: it unpacks to " + std::to_string(produced_) +
               " of its " + std::to_string(frame_bytes_) + " bytes");
    } else if (!ended_) {
        failed("Frame " + std::to_string(number_) + " is damaged: its packed stream is cut short");
    }
    return failure_;
}

}  // namespace vorlane::render::encoder

#pragma once
// Raw frames may cross from the page packed: the pixel workers compress a
// frame (one LZ4 frame with its content checksum) when that makes it smaller,
// which motion graphics' flat colour nearly always does, so that far fewer
// bytes cross the page's slow channel and the disk. The feeder unpacks such a frame on its way into
// FFmpeg's pipe, checking that it yields exactly one frame's bytes: a frame
// one byte short or long would shift every later picture of the raw stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::render::encoder {

// What a packed frame's file name adds to the raw frame's: frame_0001.yuv.lz4.
inline constexpr const char* kPackedFrameSuffix = ".lz4";

// Unpacks packed frames piece by piece, in bounded memory. One unpacker serves
// every frame of a run: its LZ4 context and buffers (several megabytes) are
// made once, not for each frame, where taking fresh pages from the system
// cost many times what unpacking does.
class FrameUnpacker {
public:
    // Frames that each unpack to exactly `frame_bytes`.
    explicit FrameUnpacker(std::uint64_t frame_bytes);
    ~FrameUnpacker();
    FrameUnpacker(const FrameUnpacker&) = delete;
    FrameUnpacker& operator=(const FrameUnpacker&) = delete;

    // Takes the unpacked bytes; false stops the unpacking (the reader has gone).
    using Sink = std::function<bool(const char* data, std::size_t size)>;
    // Starts on frame `number` (named in the failure texts), whatever became of the one before.
    void begin(std::uint32_t number);
    enum class Step { Going, Refused, Failed };
    // Unpacks the next `size` packed bytes into `sink`. Failed: the stream is
    // damaged or yields more than the frame (failure() says how).
    Step take(const char* data, std::size_t size, const Sink& sink);
    // After the last packed byte: nullopt when exactly the whole frame came out
    // and the stream ended there, else the failure's text.
    std::optional<std::string> finish();
    const std::optional<std::string>& failure() const { return failure_; }

private:
    Step failed(std::string text);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::uint32_t number_ = 0;
    const std::uint64_t frame_bytes_;
    std::uint64_t produced_ = 0;
    bool ended_ = false;
    std::vector<char> out_;
    std::optional<std::string> failure_;
};

}  // namespace vorlane::render::encoder

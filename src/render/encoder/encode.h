#pragma once
// One encoding run: the numbered PNG frames of a directory and the export's audio
// files become one video file through a single FFmpeg process. FFmpeg starts at
// once and takes each frame as soon as it has been written, so the frames may
// still be on their way when the run begins.
#include "core/result.h"
#include "render/encoder/records.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::render::encoder {

// Far longer than any frame takes to draw: a page that stopped sending frames
// (reloaded, or gone) must not hold the encoder for ever.
inline constexpr std::chrono::milliseconds kFrameWaitLimit{60000};

struct EncodeRequest {
    std::string input_dir;
    std::string output_path;
    std::uint32_t framerate = 30;
    std::string codec;
    std::uint32_t total_frames = 0;
    std::vector<AudioTrackExport> audio_tracks;
    // How long the run waits for the next frame file before it gives up.
    std::chrono::milliseconds frame_wait_limit{kFrameWaitLimit};
};

using ProgressCallback = std::function<void(const EncoderProgress&)>;
// Asked while FFmpeg runs; once it answers true the run ends FFmpeg.
using CancelCheck = std::function<bool()>;

// The text of a failed result when a cancel request ended the run.
inline constexpr const char* kEncodingCancelled = "Encoding cancelled";

// FFmpeg's argument words for a request (the program name not included), or the
// failure text of an unsupported codec.
Result<std::vector<std::string>> ffmpeg_arguments(const EncodeRequest& request);

// The filter chain of one usable track: "[1:a]volume=0.50,adelay=2000|2000[a1]".
std::string track_chain(const AudioTrackExport& track, std::size_t position, double video_length_ms);

// Turns FFmpeg's "-progress" key=value lines into reports, one per "progress=" line.
class ProgressParser {
public:
    explicit ProgressParser(std::uint32_t total_frames) : total_frames_(total_frames) {}
    std::optional<EncoderProgress> feed(std::string_view line);

private:
    std::uint32_t total_frames_;
    std::uint32_t frames_ = 0;
    float fps_ = 0;
    std::string time_;
};

// The last non-empty line of a program's error output, trimmed and cut to
// kMaxErrorLine bytes; empty when there is none.
inline constexpr std::size_t kMaxErrorLine = 300;
std::string last_error_line(std::string_view output);

// Runs FFmpeg for the request. Every failure is a result with success false.
EncoderResult encode_frames(const EncodeRequest& request, const ProgressCallback& on_progress,
                            const CancelCheck& cancelled = {});

}  // namespace vorlane::render::encoder

#pragma once
// One encoding run: the numbered PNG frames of a directory and the export's audio
// files become one video file through a single FFmpeg process. FFmpeg starts at
// once and takes each frame as soon as it has been written, so the frames may
// still be on their way when the run begins.
#include "core/result.h"
#include "render/encoder/frame_feed.h"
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
    // Raw frames of this size when both are given, in `pixel_format`: "rgba"
    // ("frame_0001.rgba", ...) or "yuv420p" ("frame_0001.yuv", ...); PNG pictures
    // ("frame_0001.png", ...) when they are 0.
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    std::string pixel_format = "rgba";
    // How long the run waits for the next frame file before it gives up.
    std::chrono::milliseconds frame_wait_limit{kFrameWaitLimit};
    // Fed frames the scratch directory keeps before the oldest are removed.
    std::uint64_t kept_fed_bytes = kKeptFedBytes;
};

using ProgressCallback = std::function<void(const EncoderProgress&)>;
// Asked while FFmpeg runs; once it answers true the run ends FFmpeg.
using CancelCheck = std::function<bool()>;

// The text of a failed result when a cancel request ended the run.
inline constexpr const char* kEncodingCancelled = "Encoding cancelled";

// An audio file's length in milliseconds, or nullopt when it cannot be told.
using DurationProbe = std::function<std::optional<double>(const std::string& file)>;

// How the request's frames are stored, for the feeder.
FrameInput frame_input(const EncodeRequest& request);

// FFmpeg's argument words for a request (the program name not included), writing
// to `output_file`, or the failure text of an unsupported codec. The probe is
// asked for a file's length where a fade is placed against the file's end.
Result<std::vector<std::string>> ffmpeg_arguments(const EncodeRequest& request, const std::string& output_file,
                                                  const DurationProbe& probe);
// The same, writing straight to the request's output path, with ffprobe as the probe.
Result<std::vector<std::string>> ffmpeg_arguments(const EncodeRequest& request);

// Fade lengths as the preview plays them in a clip: never negative, and
// together never longer than the clip (both shortened in proportion).
struct FadeLengths {
    double fade_in_ms = 0;
    double fade_out_ms = 0;
};
FadeLengths fit_fades(double fade_in_ms, double fade_out_ms, double clip_ms);

// The played length of a track's clip: up to its trim end, else up to the end
// of its file (when the file's length is known).
std::optional<double> clip_length_ms(const AudioTrackExport& track, std::optional<double> file_ms);

// The filter chain of one usable track whose clip lasts `clip_ms` (nullopt when
// unknown): "[2:a]volume=0.50,adelay=delays=2000:all=1[a1]".
std::string track_chain(const AudioTrackExport& track, std::size_t position, std::optional<double> clip_ms);

// Turns FFmpeg's "-progress" key=value lines into reports, one per "progress=" line.
class ProgressParser {
public:
    explicit ProgressParser(std::uint32_t total_frames) : total_frames_(total_frames) {}
    std::optional<EncoderProgress> feed(std::string_view line);
    // The last frame count FFmpeg reported (0 before the first).
    std::uint32_t frames() const { return frames_; }

private:
    std::uint32_t total_frames_;
    std::uint32_t frames_ = 0;
    float fps_ = 0;
    std::string time_;
};

// The lines of a program's error output, each trimmed and cut to kMaxErrorLine
// bytes, repeats dropped, at most kMaxErrorLines (the first and the last ones),
// joined by "; "; empty when there is none.
inline constexpr std::size_t kMaxErrorLine = 300;
inline constexpr std::size_t kMaxErrorLines = 8;
std::string error_lines(std::string_view output);

// Whether an error line of FFmpeg's tells of an input it read past (a damaged
// audio file it decodes with a gap, as the preview plays it) rather than of the
// output of a run with that codec: writing, muxing, encoding, the trailer, the
// filters. Lines of no known context count as the output's.
bool about_input(std::string_view line, const std::string& codec);
// Whether FFmpeg's error output has a line that is not about an input.
bool reports_output_error(std::string_view output, const std::string& codec);

// Runs FFmpeg for the request. Every failure is a result with success false.
// The video is written to a temporary file beside the file the output path
// names (a link there is followed, and stays a link) and moved there only when
// the file is whole: FFmpeg exited with status 0, wrote no
// error line about the output, and encoded exactly the frames asked for.
EncoderResult encode_frames(const EncodeRequest& request, const ProgressCallback& on_progress,
                            const CancelCheck& cancelled = {});

// For the editor's way out: ends every FFmpeg process and removes the
// temporary outputs of the encodings they were writing.
void abandon_encodings();

}  // namespace vorlane::render::encoder

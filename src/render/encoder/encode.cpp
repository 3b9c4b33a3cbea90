#include "render/encoder/encode.h"

#include "render/encoder/child_process.h"
#include "render/encoder/ffmpeg.h"
#include "render/encoder/frame_feed.h"
#include "render/encoder/text.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace vorlane::render::encoder {

namespace {

// How long FFmpeg gets to finish the file after SIGTERM before it is killed.
constexpr std::chrono::milliseconds kTerminateGrace{3000};

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

double video_length_ms(const EncodeRequest& request) {
    return static_cast<double>(request.total_frames) / static_cast<double>(request.framerate) * 1000.0;
}

// A start time cut to whole milliseconds (1500.9 -> "1500"), without overflow.
std::string whole_milliseconds(double ms) {
    double cut = std::trunc(ms);
    if (cut >= 9.0e18) cut = 9.0e18;
    return std::to_string(static_cast<long long>(cut));
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The end of FFmpeg's error output, read on a thread of its own so that FFmpeg
// never waits on a full pipe. Only the last few kilobytes are kept: the reason
// for a failure is FFmpeg's last line.
class ErrorTail {
public:
    explicit ErrorTail(int fd) : thread_([this, fd] { read_all(fd); }) {}
    ~ErrorTail() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the end of the output (the program has exited) and answers its last line.
    std::string last_line() {
        if (thread_.joinable()) thread_.join();
        return last_error_line(tail_);
    }

private:
    void read_all(int fd) {
        char chunk[4096];
        while (true) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            tail_.append(chunk, static_cast<std::size_t>(n));
            if (tail_.size() > kKeep * 2) tail_.erase(0, tail_.size() - kKeep);
        }
    }
    static constexpr std::size_t kKeep = 8192;
    std::string tail_;
    std::thread thread_;
};

}  // namespace

std::string last_error_line(std::string_view output) {
    // FFmpeg ends its status lines with a carriage return; either ends a line.
    std::size_t end = output.size();
    while (end > 0) {
        std::size_t start = output.find_last_of("\r\n", end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::string line = trim_unicode_whitespace(utf8_lossy(output.substr(start, end - start)));
        if (!line.empty()) {
            if (line.size() > kMaxErrorLine) {
                line = utf8_lossy(std::string_view(line).substr(0, kMaxErrorLine));
                // A cut inside a character leaves a replacement mark; drop it.
                const std::string mark = "\xEF\xBF\xBD";
                if (line.size() >= mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0) {
                    line.erase(line.size() - mark.size());
                }
                line += "...";
            }
            return line;
        }
        if (start == 0) break;
        end = start - 1;
    }
    return {};
}

std::string track_chain(const AudioTrackExport& track, std::size_t position, double video_ms) {
    std::vector<std::string> filters;
    if (std::fabs(track.volume - 1.0) > 0.01) filters.push_back("volume=" + fixed(track.volume, 2));
    if (track.fade_in_ms > 0) filters.push_back("afade=t=in:st=0:d=" + seconds_text(track.fade_in_ms));
    double clip_ms = track.trim_end_ms > 0 ? track.trim_end_ms - track.trim_start_ms : video_ms - track.start_time_ms;
    if (clip_ms > 0 && track.fade_out_ms > 0) {
        std::string start = seconds_text(clip_ms - track.fade_out_ms);
        if ((clip_ms - track.fade_out_ms) / 1000.0 > 0) {
            filters.push_back("afade=t=out:st=" + start + ":d=" + seconds_text(track.fade_out_ms));
        }
    }
    if (track.start_time_ms > 0) {
        std::string t = whole_milliseconds(track.start_time_ms);
        filters.push_back("adelay=" + t + "|" + t);
    }
    std::string input = "[" + std::to_string(position + 1) + ":a]";
    std::string label = "[a" + std::to_string(position) + "]";
    if (filters.empty()) return input + "acopy" + label;
    std::string joined;
    for (const auto& filter : filters) joined += (joined.empty() ? "" : ",") + filter;
    return input + joined + label;
}

Result<std::vector<std::string>> ffmpeg_arguments(const EncodeRequest& request) {
    // The frames come on standard input, in order, as the page finishes them (frame_feed.h).
    std::vector<std::string> words = {"-y", "-f", "png_pipe", "-framerate", std::to_string(request.framerate), "-i", "pipe:0"};

    std::vector<const AudioTrackExport*> usable;
    for (const auto& track : request.audio_tracks) {
        if (exists(track.file_path)) usable.push_back(&track);
    }
    for (const auto* track : usable) {
        if (track->trim_start_ms > 0) {
            words.push_back("-ss");
            words.push_back(seconds_text(track->trim_start_ms));
        }
        words.push_back("-i");
        words.push_back(track->file_path);
    }

    if (request.codec == "h264") {
        words.insert(words.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p"});
    } else if (request.codec == "vp9") {
        words.insert(words.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-pix_fmt", "yuv420p"});
    } else {
        return Failure{"Unsupported codec: " + request.codec};
    }

    if (!usable.empty()) {
        // WebM carries Opus or Vorbis only.
        words.insert(words.end(), {"-c:a", request.codec == "h264" ? "aac" : "libopus", "-b:a", "192k"});
        const double video_ms = video_length_ms(request);
        std::string graph;
        for (std::size_t i = 0; i < usable.size(); ++i) {
            graph += (i ? ";" : "") + track_chain(*usable[i], i, video_ms);
        }
        // The audio is padded with silence to run at least as long as the video,
        // and the output is cut at the video's length: a short track must neither
        // shorten the video nor, in a mix, silence the tracks that still play.
        if (usable.size() == 1) {
            graph += ";[a0]apad[aout]";
        } else {
            graph += ";";
            for (std::size_t i = 0; i < usable.size(); ++i) graph += "[a" + std::to_string(i) + "]";
            graph += "amix=inputs=" + std::to_string(usable.size()) + ":duration=longest,apad[aout]";
        }
        words.insert(words.end(), {"-filter_complex", graph, "-map", "0:v", "-map", "[aout]", "-shortest"});
        if (std::isfinite(video_ms) && video_ms > 0) {
            words.push_back("-t");
            words.push_back(seconds_text(video_ms));
        }
    }

    words.insert(words.end(), {"-progress", "pipe:1", request.output_path});
    return words;
}

std::optional<EncoderProgress> ProgressParser::feed(std::string_view line) {
    auto value = [&](std::size_t key_length) { return trim_unicode_whitespace(line.substr(key_length)); };
    if (starts_with(line, "frame=")) {
        if (auto frames = parse_u32(value(6))) frames_ = *frames;
    } else if (starts_with(line, "fps=")) {
        if (auto fps = parse_f32(value(4))) fps_ = *fps;
    } else if (starts_with(line, "out_time=")) {
        time_ = value(9);
    } else if (starts_with(line, "progress=")) {
        EncoderProgress report;
        report.frames_encoded = frames_;
        report.total_frames = total_frames_;
        report.percentage = total_frames_ == 0 ? 0.0f
                                               : static_cast<float>(frames_) / static_cast<float>(total_frames_) * 100.0f;
        report.fps = fps_;
        report.time_encoded = time_;
        return report;
    }
    return std::nullopt;
}

EncoderResult encode_frames(const EncodeRequest& request, const ProgressCallback& on_progress,
                            const CancelCheck& cancelled) {
    auto arguments = ffmpeg_arguments(request);
    if (!arguments.ok()) return EncoderResult::failure(arguments.error());

    const auto start_mark = std::chrono::steady_clock::now();
    const std::string program = find_ffmpeg_path();
    if (cancelled && cancelled()) return EncoderResult::failure(kEncodingCancelled);

    auto started = ChildProcess::start(program, arguments.value(), ChildProcess::Stream::Pipe,
                                       ChildProcess::Stream::Pipe, ChildProcess::Stream::Pipe);
    if (!started.ok()) return EncoderResult::failure("Failed to start FFmpeg at '" + program + "': " + started.error());
    auto& child = *started.value();
    ErrorTail errors(child.stderr_fd());
    FrameFeeder feeder(request.input_dir, request.total_frames, child.release_stdin(), cancelled,
                       request.frame_wait_limit);

    // A frame that never comes stops FFmpeg like a cancel, so that a part of the video is never taken for all of it.
    bool stopped = false;
    CancelCheck stop = [&] { return stopped = stopped || (cancelled && cancelled()) || feeder.failed(); };

    ProgressParser parser(request.total_frames);
    LineReader reader(child.stdout_fd());
    std::string line;
    while (reader.next(line, stop) == LineReader::Status::Line) {
        // Progress output is plain ASCII; anything else means the stream is not what we read.
        if (!is_valid_utf8(line)) break;
        if (auto report = parser.feed(line); report && on_progress) on_progress(*report);
    }
    child.close_stdout();

    auto waited = stopped ? child.terminate(kTerminateGrace) : child.wait_or_stop(stop, kTerminateGrace);
    feeder.finish();
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_mark).count());
    if (!waited.ok()) return EncoderResult::failure("Failed to wait for FFmpeg: " + waited.error());
    if (stopped) {
        auto failure = feeder.failure();
        const bool by_cancel = !failure || (cancelled && cancelled());
        return EncoderResult::failure(by_cancel ? std::string(kEncodingCancelled) : *failure, elapsed);
    }
    const ExitStatus status = waited.value();
    if (!status.success()) {
        // The exit status alone does not tell the user why; FFmpeg's last error line does.
        std::string text = "FFmpeg exited with status: " + status.describe();
        if (std::string reason = errors.last_line(); !reason.empty()) text += ": " + reason;
        return EncoderResult::failure(text, elapsed);
    }

    EncoderResult result;
    result.success = true;
    result.output_path = request.output_path;
    result.duration_ms = elapsed;
    struct stat info;
    if (::stat(request.output_path.c_str(), &info) == 0) result.file_size_bytes = static_cast<std::uint64_t>(info.st_size);
    return result;
}

}  // namespace vorlane::render::encoder

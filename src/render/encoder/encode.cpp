#include "render/encoder/encode.h"

#include "render/encoder/child_process.h"
#include "render/encoder/ffmpeg.h"
#include "render/encoder/frame_feed.h"
#include "render/encoder/text.h"

#include "core/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <set>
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

// FFmpeg's error output, read on a thread of its own so that FFmpeg never
// waits on a full pipe. The first and the last few kilobytes are kept: a
// failure's cause may come first ("No space left on device") and what gave
// up last.
class ErrorOutput {
public:
    explicit ErrorOutput(int fd) : thread_([this, fd] { read_all(fd); }) {}
    ~ErrorOutput() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the end of the output (the program has exited) and answers what was kept of it.
    std::string text() {
        if (thread_.joinable()) thread_.join();
        if (!cut_) return head_ + tail_;
        // Only whole lines: the kept head ends, and the tail starts, inside one.
        std::string head = head_.substr(0, head_.find_last_of("\r\n") + 1);
        std::string tail = tail_.substr(std::min(tail_.size(), tail_.find_first_of("\r\n")));
        return head + "\n" + tail;
    }

private:
    void read_all(int fd) {
        char chunk[4096];
        while (true) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            std::string_view data(chunk, static_cast<std::size_t>(n));
            if (head_.size() < kKeep) {
                std::size_t take = std::min(kKeep - head_.size(), data.size());
                head_.append(data.substr(0, take));
                data.remove_prefix(take);
            }
            tail_.append(data);
            if (tail_.size() > kKeep * 2) {
                tail_.erase(0, tail_.size() - kKeep);
                cut_ = true;
            }
        }
    }
    static constexpr std::size_t kKeep = 4096;
    std::string head_;
    std::string tail_;
    bool cut_ = false;
    std::thread thread_;
};

// The video is written beside its target under a temporary name and moved
// into place only when FFmpeg has succeeded: a cancelled, failed or cut-off
// export leaves no partial file, and a file already at the target stays as it
// was. Every temporary output is known here, so that quitting can remove it.
std::mutex partial_mutex;
std::set<std::string> partial_outputs;

class PartialOutput {
public:
    static Result<std::unique_ptr<PartialOutput>> create(const std::string& target) {
        const auto slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string suffix;
            for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
            // Hidden, so a file manager does not offer the half-written video.
            std::string path = dir + "." + name + "." + suffix + ".part";
            std::lock_guard lock(partial_mutex);
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) {
                return Failure{"Failed to create output file: " + os_error_text(errno) + " at path \"" + target + "\""};
            }
            ::close(fd);
            partial_outputs.insert(path);
            return std::unique_ptr<PartialOutput>(new PartialOutput(path, target));
        }
        return Failure{"Failed to create output file: no free temporary name at path \"" + target + "\""};
    }
    ~PartialOutput() {
        std::lock_guard lock(partial_mutex);
        if (!committed_) ::unlink(path_.c_str());
        partial_outputs.erase(path_);
    }
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;

    const std::string& path() const { return path_; }
    Result<void> commit() {
        std::lock_guard lock(partial_mutex);
        if (::rename(path_.c_str(), target_.c_str()) != 0) {
            return Failure{"Failed to move the video into place: " + os_error_text(errno) + " at path \"" + target_ +
                           "\""};
        }
        committed_ = true;
        return {};
    }

private:
    PartialOutput(std::string path, std::string target) : path_(std::move(path)), target_(std::move(target)) {}
    std::string path_;
    std::string target_;
    bool committed_ = false;
};

// The file that `path` names: a link is followed (to the end of a chain of them)
// as FFmpeg's own writing and the file service's would follow it, so that the
// video replaces the file the link points to and the link stays.
Result<std::string> link_target(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string named(4096, '\0');
        const ssize_t length = ::readlink(current.c_str(), named.data(), named.size());
        if (length < 0) return Failure{os_error_text(errno)};
        named.resize(static_cast<std::size_t>(length));
        const auto slash = current.rfind('/');
        current = named.front() == '/' || slash == std::string::npos ? named : current.substr(0, slash + 1) + named;
    }
    return Failure{os_error_text(ELOOP)};
}

// The file's length from its container (ffprobe, found as FFmpeg is), or nullopt.
std::optional<double> probe_duration_ms(const std::string& file) {
    const std::string program = find_ffprobe_path();
    auto started = ChildProcess::start(program,
                                       {"-v", "error", "-show_entries", "format=duration", "-of",
                                        "default=noprint_wrappers=1:nokey=1", file},
                                       ChildProcess::Stream::Pipe, ChildProcess::Stream::Null);
    if (!started.ok()) return std::nullopt;
    auto& child = *started.value();
    LineReader reader(child.stdout_fd());
    std::string line, first;
    while (reader.next(line) == LineReader::Status::Line) {
        if (first.empty()) first = trim_unicode_whitespace(line);
    }
    child.close_stdout();
    auto status = child.wait();
    if (!status.ok() || !status.value().success()) return std::nullopt;
    double seconds = 0;
    auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), seconds);
    if (error != std::errc() || end != first.data() + first.size() || !(seconds > 0) || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds * 1000.0;
}

}  // namespace

std::string error_lines(std::string_view output) {
    // FFmpeg ends its status lines with a carriage return; either ends a line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = output.size();
        std::string line = trim_unicode_whitespace(utf8_lossy(output.substr(start, end - start)));
        if (line.size() > kMaxErrorLine) {
            line = utf8_lossy(std::string_view(line).substr(0, kMaxErrorLine));
            // A cut inside a character leaves a replacement mark; drop it.
            const std::string mark = "\xEF\xBF\xBD";
            if (line.size() >= mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0) {
                line.erase(line.size() - mark.size());
            }
            line += "...";
        }
        // A message repeated for every frame is said once.
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() > kMaxErrorLines) {
        // The first lines carry the cause, the last what gave up.
        lines.erase(lines.begin() + kMaxErrorLines / 2, lines.end() - kMaxErrorLines / 2);
        lines.insert(lines.begin() + kMaxErrorLines / 2, "...");
    }
    std::string joined;
    for (const auto& line : lines) joined += (joined.empty() ? "" : "; ") + line;
    return joined;
}

bool about_input(std::string_view line, const std::string& codec) {
    line = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
    if (starts_with(line, "Error while decoding stream #")) return true;
    // "[mp3float @ 0x55d0c0a4b2c0] Header missing": the context that wrote the line.
    const auto at = line.find(" @ 0x");
    if (line.empty() || line.front() != '[' || at == std::string_view::npos || line.find(']') < at) return false;
    const std::string_view context = line.substr(1, at - 1);
    // The output's side: its muxer, its encoders, the file it is written to, the filters.
    const std::vector<std::string_view> output_side =
        codec == "vp9" ? std::vector<std::string_view>{"webm", "matroska", "libvpx-vp9", "libopus"}
                       : std::vector<std::string_view>{"mp4", "mov", "libx264", "aac"};
    if (std::find(output_side.begin(), output_side.end(), context) != output_side.end()) return false;
    for (std::string_view side : {"AVIOContext", "Parsed_", "graph", "auto_", "out_", "in_"}) {
        if (starts_with(context, side)) return false;
    }
    return true;
}

bool reports_output_error(std::string_view output, const std::string& codec) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = std::min(output.size(), output.find_first_of("\r\n", start));
        std::string line = trim_unicode_whitespace(utf8_lossy(output.substr(start, end - start)));
        if (!line.empty() && !about_input(line, codec)) return true;
        start = end + 1;
    }
    return false;
}

FadeLengths fit_fades(double fade_in_ms, double fade_out_ms, double clip_ms) {
    auto usable = [](double ms) { return std::isfinite(ms) ? std::max(0.0, ms) : 0.0; };
    const double fade_in = usable(fade_in_ms), fade_out = usable(fade_out_ms), length = std::max(0.0, clip_ms);
    if (fade_in + fade_out <= length) return {fade_in, fade_out};
    const double share = length / (fade_in + fade_out);
    return {fade_in * share, fade_out * share};
}

std::optional<double> clip_length_ms(const AudioTrackExport& track, std::optional<double> file_ms) {
    const double trim_start = std::max(0.0, track.trim_start_ms);
    if (track.trim_end_ms > 0) return track.trim_end_ms - trim_start;
    if (file_ms) return *file_ms - trim_start;
    return std::nullopt;
}

std::string track_chain(const AudioTrackExport& track, std::size_t position, std::optional<double> clip_ms) {
    std::vector<std::string> filters;
    // The trim end cuts the clip; without one the file's end does.
    if (track.trim_end_ms > 0 && clip_ms) filters.push_back("atrim=duration=" + seconds_text(*clip_ms));
    if (std::fabs(track.volume - 1.0) > 0.01) filters.push_back("volume=" + fixed(std::max(0.0, track.volume), 2));
    // Fades as the preview plays them: the fade-out ends at the clip's end, and
    // fades that together outlast the clip are both shortened in proportion.
    FadeLengths fades = clip_ms ? fit_fades(track.fade_in_ms, track.fade_out_ms, *clip_ms)
                                : FadeLengths{std::max(0.0, track.fade_in_ms), 0.0};
    if (seconds_text(fades.fade_in_ms) != "0.000") {
        filters.push_back("afade=t=in:st=0:d=" + seconds_text(fades.fade_in_ms));
    }
    if (clip_ms && seconds_text(fades.fade_out_ms) != "0.000") {
        filters.push_back("afade=t=out:st=" + seconds_text(*clip_ms - fades.fade_out_ms) +
                          ":d=" + seconds_text(fades.fade_out_ms));
    }
    // A track that begins before the video is heard from the video's start, as far into the clip as it is.
    if (track.start_time_ms < 0) {
        filters.push_back("atrim=start=" + seconds_text(-track.start_time_ms) + ",asetpts=PTS-STARTPTS");
    }
    if (track.start_time_ms > 0) {
        filters.push_back("adelay=delays=" + whole_milliseconds(track.start_time_ms) + ":all=1");
    }
    std::string input = "[" + std::to_string(position + 1) + ":a]";
    std::string label = "[a" + std::to_string(position) + "]";
    if (filters.empty()) return input + "acopy" + label;
    std::string joined;
    for (const auto& filter : filters) joined += (joined.empty() ? "" : ",") + filter;
    return input + joined + label;
}

FrameInput frame_input(const EncodeRequest& request) {
    if (request.frame_width == 0 || request.frame_height == 0) return {"png", 0};
    const std::uint64_t pixels = std::uint64_t{request.frame_width} * request.frame_height;
    if (request.pixel_format == "yuv420p") {
        return {"yuv", pixels + 2 * ((request.frame_width + 1) / 2) * std::uint64_t{(request.frame_height + 1) / 2}};
    }
    return {"rgba", pixels * 4};
}

Result<std::vector<std::string>> ffmpeg_arguments(const EncodeRequest& request, const std::string& output_file,
                                                  const DurationProbe& probe) {
    // Errors only: then every line FFmpeg writes to standard error says what went wrong.
    // The frames come on standard input, in order, as the page finishes them (frame_feed.h).
    std::vector<std::string> words = {"-hide_banner", "-v", "error", "-y"};
    if (frame_input(request).frame_bytes != 0) {
        // Raw pixels as the page sends them: neither side encodes or decodes a picture.
        words.insert(words.end(), {"-f", "rawvideo", "-pix_fmt", request.pixel_format, "-video_size",
                                   std::to_string(request.frame_width) + "x" + std::to_string(request.frame_height)});
    } else {
        words.insert(words.end(), {"-f", "png_pipe"});
    }
    words.insert(words.end(), {"-framerate", std::to_string(request.framerate), "-i", "pipe:0"});

    const double video_ms = video_length_ms(request);
    struct Usable {
        const AudioTrackExport* track;
        std::optional<double> clip_ms;
    };
    std::vector<Usable> usable;
    for (const auto& track : request.audio_tracks) {
        if (!exists(track.file_path)) continue;
        // The file's own length matters only where the clip runs to its end and a fade is placed against it.
        std::optional<double> file_ms;
        if (track.trim_end_ms <= 0 && (track.fade_in_ms > 0 || track.fade_out_ms > 0) && probe) {
            file_ms = probe(track.file_path);
        }
        std::optional<double> clip_ms = clip_length_ms(track, file_ms);
        // A clip with nothing left to play is silent in the preview too.
        if (clip_ms && *clip_ms <= 0) continue;
        if (!clip_ms && track.fade_out_ms > 0) clip_ms = video_ms - track.start_time_ms;  // length unknown: up to the video's end
        if (clip_ms && *clip_ms <= 0) clip_ms.reset();
        usable.push_back({&track, clip_ms});
    }
    for (const auto& [track, clip_ms] : usable) {
        if (track->trim_start_ms > 0) {
            words.push_back("-ss");
            words.push_back(seconds_text(track->trim_start_ms));
        }
        words.push_back("-i");
        words.push_back(track->file_path);
    }

    std::string format;
    if (request.codec == "h264") {
        words.insert(words.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p"});
        format = "mp4";
    } else if (request.codec == "vp9") {
        words.insert(words.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-pix_fmt", "yuv420p"});
        format = "webm";
    } else {
        return Failure{"Unsupported codec: " + request.codec};
    }
    // Players take HD video for BT.709 when the file names nothing, and follow its
    // tags when it does: the pictures are converted with that matrix (YUV frames by
    // the page, RGB ones here) and the stream says so, in the H.264 bitstream and
    // in the VP9 bitstream and WebM container alike.
    if (frame_input(request).extension != "yuv") {
        words.insert(words.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv"});
    }
    words.insert(words.end(),
                 {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});

    if (!usable.empty()) {
        // WebM carries Opus or Vorbis only.
        words.insert(words.end(), {"-c:a", request.codec == "h264" ? "aac" : "libopus", "-b:a", "192k"});
        std::string graph;
        for (std::size_t i = 0; i < usable.size(); ++i) {
            graph += (i ? ";" : "") + track_chain(*usable[i].track, i, usable[i].clip_ms);
        }
        // The audio is padded with silence to run at least as long as the video,
        // and the output is cut at the video's length: a short track must neither
        // shorten the video nor, in a mix, silence the tracks that still play.
        // The mix adds the tracks at their own levels, as the preview does: no
        // scaling by the number of tracks, and no swell when one of them ends.
        if (usable.size() == 1) {
            graph += ";[a0]apad[aout]";
        } else {
            graph += ";";
            for (std::size_t i = 0; i < usable.size(); ++i) graph += "[a" + std::to_string(i) + "]";
            graph += "amix=inputs=" + std::to_string(usable.size()) + ":duration=longest:normalize=0,apad[aout]";
        }
        words.insert(words.end(), {"-filter_complex", graph, "-map", "0:v", "-map", "[aout]", "-shortest"});
        if (std::isfinite(video_ms) && video_ms > 0) {
            words.push_back("-t");
            words.push_back(seconds_text(video_ms));
        }
    }

    // The format is named: the temporary output's name does not end in the target's extension.
    words.insert(words.end(), {"-progress", "pipe:1", "-f", format, output_file});
    return words;
}

Result<std::vector<std::string>> ffmpeg_arguments(const EncodeRequest& request) {
    return ffmpeg_arguments(request, request.output_path, probe_duration_ms);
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
    if (request.codec != "h264" && request.codec != "vp9") return EncoderResult::failure("Unsupported codec: " + request.codec);
    // A job cancelled before its encoding began touches nothing: no FFmpeg, no file beside the target.
    if (cancelled && cancelled()) return EncoderResult::failure(kEncodingCancelled);
    if (request.pixel_format != "rgba" && request.pixel_format != "yuv420p") {
        return EncoderResult::failure("Unsupported frame pixel format: " + request.pixel_format);
    }
    auto target = link_target(request.output_path);
    if (!target.ok()) {
        return EncoderResult::failure("Failed to create output file: " + target.error() + " at path \"" +
                                      request.output_path + "\"");
    }
    auto output = PartialOutput::create(target.value());
    if (!output.ok()) return EncoderResult::failure(output.error());
    auto arguments = ffmpeg_arguments(request, output.value()->path(), probe_duration_ms);
    if (!arguments.ok()) return EncoderResult::failure(arguments.error());

    const auto start_mark = std::chrono::steady_clock::now();
    const std::string program = find_ffmpeg_path();
    if (cancelled && cancelled()) return EncoderResult::failure(kEncodingCancelled);

    auto started = ChildProcess::start(program, arguments.value(), ChildProcess::Stream::Pipe,
                                       ChildProcess::Stream::Pipe, ChildProcess::Stream::Pipe);
    if (!started.ok()) return EncoderResult::failure("Failed to start FFmpeg at '" + program + "': " + started.error());
    auto& child = *started.value();
    ErrorOutput errors(child.stderr_fd());
    FrameFeeder feeder(request.input_dir, request.total_frames, child.release_stdin(), cancelled,
                       request.frame_wait_limit, frame_input(request), request.kept_fed_bytes);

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
    // The exit status alone does not tell the user why; FFmpeg's error lines do.
    const std::string error_output = errors.text();
    const std::string reason = error_lines(error_output);
    const std::string because = reason.empty() ? "" : ": " + reason;
    if (!status.success()) return EncoderResult::failure("FFmpeg exited with status: " + status.describe() + because, elapsed);
    // Status 0 is no proof of a whole file: FFmpeg exits with it when the disk
    // filled while it wrote the file's ending ("Error writing trailer ...: No
    // space left on device"), and when a damaged frame cost it frames. Such a
    // file stays beside the target and is removed; the target keeps what it had.
    if (parser.frames() != request.total_frames) {
        return EncoderResult::failure("FFmpeg encoded " + std::to_string(parser.frames()) + " of " +
                                          std::to_string(request.total_frames) + " frames" + because,
                                      elapsed);
    }
    // An input FFmpeg decoded past (a damaged audio file, which the preview plays
    // too) leaves the video whole; trouble with the output does not.
    if (reports_output_error(error_output, request.codec)) {
        return EncoderResult::failure("FFmpeg reported an error" + because, elapsed);
    }
    if (auto placed = output.value()->commit(); !placed.ok()) return EncoderResult::failure(placed.error(), elapsed);

    EncoderResult result;
    result.success = true;
    result.output_path = request.output_path;
    result.duration_ms = elapsed;
    struct stat info;
    if (::stat(request.output_path.c_str(), &info) == 0) result.file_size_bytes = static_cast<std::uint64_t>(info.st_size);
    return result;
}

void abandon_encodings() {
    end_all_children();
    std::lock_guard lock(partial_mutex);
    for (const auto& path : partial_outputs) ::unlink(path.c_str());
    partial_outputs.clear();
}

}  // namespace vorlane::render::encoder

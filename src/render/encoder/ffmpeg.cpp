/*
 * Searches fixed paths for the FFmpeg and ffprobe programs and runs FFmpeg with "-version" to tell
 * whether it works. The overloads without a list search the override set by set_ffmpeg_candidates,
 * or the defaults while that is empty. The check pipes both output streams of the child, reads
 * them to their end, then waits for its exit and takes the version from standard output. A failure
 * along the way becomes a status carrying its text.
 */
#include "render/encoder/ffmpeg.h"

#include "render/encoder/child_process.h"
#include "render/encoder/text.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace vorlane::render::encoder {

namespace {

std::mutex candidates_mutex;
std::vector<std::string> candidates_override;

// Reads both pipes to their end and answers what came on standard output; on a
// failed read, errno's text.
Result<std::string> drain(ChildProcess& child) {
    std::string out;
    pollfd fds[2] = {{child.stdout_fd(), POLLIN, 0}, {child.stderr_fd(), POLLIN, 0}};
    std::string* sinks[2] = {&out, nullptr};  // standard error is read and dropped
    int open = 2;
    char chunk[8192];
    // Both pipes are read in one loop: a program blocked on a full standard error would never
    // finish its standard output.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Failure{os_error_text(errno)};
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report only POLLHUP, so any event leads to a read, whose 0 marks
            // the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Failure{os_error_text(errno)};
            if (n == 0) {
                // poll skips negative descriptors, so a finished pipe wakes the loop no more; the
                // descriptor itself stays open for the child object to close.
                fds[i].fd = -1;
                --open;
            } else if (sinks[i]) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            }
        }
    }
    return out;
}

FFmpegStatus failed_to_run(const std::string& cause) { return {false, std::nullopt, std::nullopt, "Failed to run FFmpeg: " + cause}; }

}  // namespace

const std::vector<std::string>& default_ffmpeg_candidates() {
    static const std::vector<std::string> candidates = {
        "/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg", "/snap/bin/ffmpeg"};
    return candidates;
}

void set_ffmpeg_candidates(std::vector<std::string> candidates) {
    std::lock_guard lock(candidates_mutex);
    candidates_override = std::move(candidates);
}

std::string find_ffmpeg_path(const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates) {
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0) return candidate;
    }
    return "ffmpeg";
}

namespace {

std::vector<std::string> current_candidates() {
    std::lock_guard lock(candidates_mutex);
    // Copied while the lock is held, so a search goes on with its own list if the override is
    // replaced meanwhile.
    return candidates_override.empty() ? default_ffmpeg_candidates() : candidates_override;
}

}  // namespace

std::string find_ffmpeg_path() { return find_ffmpeg_path(current_candidates()); }

std::string find_ffprobe_path(const std::vector<std::string>& ffmpeg_candidates) {
    for (const auto& candidate : ffmpeg_candidates) {
        const auto slash = candidate.rfind('/');
        if (slash == std::string::npos) continue;
        // "/usr/bin/ffmpeg" has its last slash at 8, so the first 9 characters are kept, giving
        // "/usr/bin/ffprobe". FFmpeg itself need not exist there.
        const std::string probe = candidate.substr(0, slash + 1) + "ffprobe";
        struct stat info;
        if (::stat(probe.c_str(), &info) == 0) return probe;
    }
    // Looked up in the search path when started, as a bare "ffmpeg" is.
    return "ffprobe";
}

std::string find_ffprobe_path() { return find_ffprobe_path(current_candidates()); }

std::string version_word(const std::string& output) {
    std::string text = utf8_lossy(output);
    std::string_view first_line = text;
    if (auto newline = first_line.find('\n'); newline != std::string_view::npos) {
        first_line = first_line.substr(0, newline);
        if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
    }
    auto words = split_unicode_whitespace(first_line);
    return words.size() >= 3 ? words[2] : "unknown";
}

FFmpegStatus check_ffmpeg(const std::string& program) {
    auto started = ChildProcess::start(program, {"-version"}, ChildProcess::Stream::Pipe, ChildProcess::Stream::Pipe);
    if (!started.ok()) return failed_to_run(started.error());
    auto& child = *started.value();

    // Drained before the wait, since a child stuck on a full pipe would not exit. The result is
    // looked at only after the wait, so a failed read still closes the pipes and collects the
    // child.
    const auto output = drain(child);
    child.close_stdout();
    child.close_stderr();
    const auto waited = child.wait();
    if (!output.ok()) return failed_to_run(output.error());
    if (!waited.ok()) return failed_to_run(waited.error());
    if (!waited.value().success()) {
        return {false, std::nullopt, std::nullopt, std::string("FFmpeg returned non-zero exit code")};
    }
    return {true, version_word(output.value()), program, std::nullopt};
}

FFmpegStatus check_ffmpeg() { return check_ffmpeg(find_ffmpeg_path()); }

}  // namespace vorlane::render::encoder

#include "render/encoder/frame_feed.h"

#include "core/os_error.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace vorlane::render::encoder {

namespace {

// How often a waiting feeder looks at its stop condition and the directory.
constexpr std::chrono::milliseconds kRecheck{20};

bool is_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_dir(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes all of `data`; false when the reader has gone (or another write error).
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FrameArrivals& FrameArrivals::instance() {
    static FrameArrivals arrivals;
    return arrivals;
}

FrameArrivals::Writing::Writing(FrameArrivals& arrivals, std::string path)
    : arrivals_(arrivals), path_(std::move(path)) {
    std::lock_guard lock(arrivals_.mutex_);
    arrivals_.writing_.insert(path_);
}

FrameArrivals::Writing::~Writing() {
    {
        std::lock_guard lock(arrivals_.mutex_);
        arrivals_.writing_.erase(arrivals_.writing_.find(path_));
    }
    arrivals_.changed_.notify_all();
}

FrameArrivals::Wait FrameArrivals::wait_for(const std::string& path, const std::string& dir,
                                            const std::function<bool()>& stop, std::chrono::milliseconds idle_limit) {
    const auto deadline = std::chrono::steady_clock::now() + idle_limit;
    std::unique_lock lock(mutex_);
    while (true) {
        if (stop && stop()) return Wait::Stopped;
        // A writer marks its file before creating it, under this lock: a file
        // that exists and is not marked is complete.
        if (writing_.count(path) == 0 && is_file(path)) return Wait::Ready;
        if (!is_dir(dir)) return Wait::Gone;
        if (std::chrono::steady_clock::now() >= deadline) return Wait::Idle;
        changed_.wait_for(lock, kRecheck);
    }
}

std::string frame_file(const std::string& dir, std::uint32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04u.png", number);
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

FrameFeeder::FrameFeeder(std::string dir, std::uint32_t total, int fd, std::function<bool()> stop,
                         std::chrono::milliseconds idle_limit)
    : dir_(std::move(dir)), total_(total), fd_(fd), stop_(std::move(stop)), idle_limit_(idle_limit) {
    thread_ = std::thread([this] { run(); });
}

FrameFeeder::~FrameFeeder() { finish(); }

void FrameFeeder::finish() {
    finishing_ = true;
    if (thread_.joinable()) thread_.join();
    close_input();
}

bool FrameFeeder::failed() const { return failed_.load(); }

std::optional<std::string> FrameFeeder::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void FrameFeeder::fail(std::string text) {
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }
    failed_ = true;
}

void FrameFeeder::run() {
    // Writing into a pipe whose reader has exited raises SIGPIPE, which would end
    // the editor: blocked on this thread, the write fails with EPIPE instead (a
    // signal still pending when the thread ends is dropped with it).
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    auto stop = [this] { return finishing_.load() || (stop_ && stop_()); };
    std::vector<char> buffer;
    for (std::uint32_t number = 1; number <= total_; ++number) {
        const std::string path = frame_file(dir_, number);
        const auto waited = FrameArrivals::instance().wait_for(path, dir_, stop, idle_limit_);
        if (waited == FrameArrivals::Wait::Stopped) break;
        if (waited == FrameArrivals::Wait::Gone) {
            fail("Frame " + std::to_string(number) + " never arrived: the frame folder was removed");
            break;
        }
        if (waited == FrameArrivals::Wait::Idle) {
            fail("Frame " + std::to_string(number) + " did not arrive within " +
                 std::to_string(idle_limit_.count() / 1000) + " s");
            break;
        }
        int file;
        do {
            file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (file < 0 && errno == EINTR);
        if (file < 0) {
            fail("Failed to read frame " + std::to_string(number) + ": " + os_error_text(errno));
            break;
        }
        bool fed = true;
        buffer.resize(1 << 20);
        while (true) {
            ssize_t n = ::read(file, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                fail("Failed to read frame " + std::to_string(number) + ": " + os_error_text(errno));
                fed = false;
                break;
            }
            if (n == 0) break;
            if (!write_all(fd_, buffer.data(), static_cast<std::size_t>(n))) {
                // FFmpeg no longer reads: its exit status tells why.
                fed = false;
                break;
            }
        }
        ::close(file);
        if (!fed) break;
    }
    // The end of the input: FFmpeg finishes the video. After a failure the pipe
    // stays open until the run has stopped FFmpeg, so that it never takes the
    // frames it has for the whole video.
    if (!failed_) close_input();
}

void FrameFeeder::close_input() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace vorlane::render::encoder

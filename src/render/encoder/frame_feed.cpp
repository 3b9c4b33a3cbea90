#include "render/encoder/frame_feed.h"

#include "core/os_error.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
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

std::string seconds(std::chrono::milliseconds limit) {
    const auto whole = limit.count() / 1000;
    return std::to_string(whole > 0 ? whole : 1) + " s";
}

}  // namespace

FrameArrivals& FrameArrivals::instance() {
    static FrameArrivals arrivals;
    return arrivals;
}

void FrameArrivals::arrived() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

FrameArrivals::Wait FrameArrivals::wait_for(const std::string& path, const std::string& dir,
                                            const std::function<bool()>& stop, std::chrono::milliseconds idle_limit) {
    std::size_t ready = 0;
    return wait_for_any({path}, dir, stop, idle_limit, ready);
}

FrameArrivals::Wait FrameArrivals::wait_for_any(const std::vector<std::string>& paths, const std::string& dir,
                                                const std::function<bool()>& stop,
                                                std::chrono::milliseconds idle_limit, std::size_t& ready) {
    const auto deadline = std::chrono::steady_clock::now() + idle_limit;
    std::unique_lock lock(mutex_);
    while (true) {
        if (stop && stop()) return Wait::Stopped;
        for (ready = 0; ready < paths.size(); ++ready) {
            if (is_file(paths[ready])) return Wait::Ready;
        }
        if (!is_dir(dir)) return Wait::Gone;
        if (std::chrono::steady_clock::now() >= deadline) return Wait::Idle;
        changed_.wait_for(lock, kRecheck);
    }
}

FramesTaken& FramesTaken::instance() {
    static FramesTaken taken;
    return taken;
}

void FramesTaken::set(const std::string& dir, std::uint32_t count) {
    {
        std::lock_guard lock(mutex_);
        taken_[dir] = count;
    }
    changed_.notify_all();
}

void FramesTaken::forget(const std::string& dir) {
    std::lock_guard lock(mutex_);
    taken_.erase(dir);
}

std::uint32_t FramesTaken::wait_beyond(const std::string& dir, std::uint32_t after, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    auto count = [&] {
        auto found = taken_.find(dir);
        return found == taken_.end() ? 0u : found->second;
    };
    changed_.wait_for(lock, limit, [&] { return count() > after; });
    return count();
}

std::string frame_file(const std::string& dir, std::uint32_t number, const std::string& extension) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04u.", number);
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name + extension;
}

FrameFeeder::FrameFeeder(std::string dir, std::uint32_t total, int fd, std::function<bool()> stop,
                         std::chrono::milliseconds idle_limit, FrameInput input, std::uint64_t kept_bytes)
    : dir_(std::move(dir)),
      total_(total),
      fd_(fd),
      stop_(std::move(stop)),
      idle_limit_(idle_limit),
      input_(std::move(input)),
      kept_bytes_(kept_bytes),
      buffer_(1 << 20) {
    if (input_.frame_bytes != 0) {
        unpacker_.emplace(input_.frame_bytes);
        frame_.resize(input_.frame_bytes);
    }
    if (fd_ >= 0) {
        // Writes that FFmpeg does not take must not block the feeder beyond its limit or a stop.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        // A raw 1080p frame is 8 MB: a larger pipe moves it in far fewer turns (the
        // system may grant less, which only costs turns).
        ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    }
    thread_ = std::thread([this] { run(); });
}

FrameFeeder::~FrameFeeder() { finish(); }

void FrameFeeder::finish() {
    finishing_ = true;
    if (thread_.joinable()) thread_.join();
    close_input();
    FramesTaken::instance().forget(dir_);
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

// Writes all of `data` into FFmpeg's input; false when it cannot go on (the
// reader has gone, a stop, or FFmpeg took nothing for the idle limit, which fails the run).
bool FrameFeeder::write_out(const char* data, std::size_t size, const std::function<bool()>& stop) {
    auto deadline = std::chrono::steady_clock::now() + idle_limit_;
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            deadline = std::chrono::steady_clock::now() + idle_limit_;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (stop()) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            fail("FFmpeg took no frame data for " + seconds(idle_limit_));
            return false;
        }
        pollfd ready{fd_, POLLOUT, 0};
        ::poll(&ready, 1, static_cast<int>(kRecheck.count()));
    }
    return true;
}

FrameFeeder::Fed FrameFeeder::feed(std::uint32_t number, const std::string& path, bool packed, FedFile& fed) {
    const std::string frame = "frame " + std::to_string(number);
    int file;
    do {
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (file < 0 && errno == EINTR);
    if (file < 0) {
        fail("Failed to read " + frame + ": " + os_error_text(errno));
        return Fed::Failed;
    }
    struct stat info;
    if (::fstat(file, &info) != 0) {
        fail("Failed to read " + frame + ": " + os_error_text(errno));
        ::close(file);
        return Fed::Failed;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    fed = {path, size, info.st_dev, info.st_ino};
    // A frame cut short would shift every later picture in a raw stream (and be a
    // broken picture in any other): FFmpeg never gets it. A packed frame's own
    // length says nothing; what it unpacks to is checked as it goes.
    if (input_.frame_bytes != 0 && !packed && size != input_.frame_bytes) {
        fail("Frame " + std::to_string(number) + " is incomplete: it holds " + std::to_string(size) + " of its " +
             std::to_string(input_.frame_bytes) + " bytes");
        ::close(file);
        return Fed::Failed;
    }
    auto stop = [this] { return finishing_.load() || (stop_ && stop_()); };
    auto refused = [&] { return failed_ ? Fed::Failed : stop() ? Fed::Stopped : Fed::Closed; };
    if (input_.frame_bytes != 0) {
        const Fed gathered = gather(number, file, packed);
        ::close(file);
        if (gathered != Fed::Whole) return gathered;
        return write_out(frame_.data(), frame_.size(), stop) ? Fed::Whole : refused();
    }
    Fed outcome = Fed::Whole;
    while (true) {
        ssize_t n = ::read(file, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail("Failed to read " + frame + ": " + os_error_text(errno));
            outcome = Fed::Failed;
            break;
        }
        if (n == 0) break;
        if (!write_out(buffer_.data(), static_cast<std::size_t>(n), stop)) {
            outcome = refused();
            break;
        }
    }
    ::close(file);
    return outcome;
}

FrameFeeder::Fed FrameFeeder::gather(std::uint32_t number, int file, bool packed) {
    const std::uint64_t whole = input_.frame_bytes;
    std::uint64_t filled = 0;
    std::uint64_t read_total = 0;
    if (packed) unpacker_->begin(number);
    // The unpacker never yields more than a frame's bytes: it fails the frame first.
    auto into_frame = [&](const char* data, std::size_t length) {
        std::memcpy(frame_.data() + filled, data, length);
        filled += length;
        return true;
    };
    while (true) {
        // A plain frame is read straight into place; what lies past its end only counts.
        const bool in_place = !packed && filled < whole;
        char* to = in_place ? frame_.data() + filled : buffer_.data();
        const std::size_t room = in_place ? static_cast<std::size_t>(whole - filled) : buffer_.size();
        ssize_t n = ::read(file, to, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail("Failed to read frame " + std::to_string(number) + ": " + os_error_text(errno));
            return Fed::Failed;
        }
        if (n == 0) break;
        read_total += static_cast<std::uint64_t>(n);
        if (packed) {
            if (unpacker_->take(to, static_cast<std::size_t>(n), into_frame) == FrameUnpacker::Step::Failed) {
                fail(*unpacker_->failure());
                return Fed::Failed;
            }
        } else if (in_place) {
            filled += static_cast<std::uint64_t>(n);
        } else {
            break;
        }
    }
    if (packed) {
        if (auto failure = unpacker_->finish()) {
            fail(*failure);
            return Fed::Failed;
        }
        return Fed::Whole;
    }
    if (read_total != whole) {
        fail("Frame " + std::to_string(number) + " is incomplete: it holds " + std::to_string(read_total) + " of its " +
             std::to_string(whole) + " bytes");
        return Fed::Failed;
    }
    return Fed::Whole;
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
    // Fed frames still on disk, oldest first, and their bytes.
    std::deque<FedFile> kept;
    std::uint64_t kept_bytes = 0;
    for (std::uint32_t number = 1; number <= total_; ++number) {
        // A raw frame comes as it is or packed, whichever was smaller.
        const std::string plain = frame_file(dir_, number, input_.extension);
        std::vector<std::string> names{plain};
        if (input_.frame_bytes != 0) names.push_back(plain + kPackedFrameSuffix);
        std::size_t which = 0;
        const auto waited = FrameArrivals::instance().wait_for_any(names, dir_, stop, idle_limit_, which);
        if (waited == FrameArrivals::Wait::Stopped) break;
        if (waited == FrameArrivals::Wait::Gone) {
            fail("Frame " + std::to_string(number) + " never arrived: the frame folder was removed");
            break;
        }
        if (waited == FrameArrivals::Wait::Idle) {
            fail("Frame " + std::to_string(number) + " did not arrive within " + seconds(idle_limit_));
            break;
        }
        FedFile fed;
        if (feed(number, names[which], which == 1, fed) != Fed::Whole) break;
        FramesTaken::instance().set(dir_, number);
        kept_bytes += fed.size;
        kept.push_back(std::move(fed));
        // The newest stays: the next frame may be written as a second name of it.
        while (kept.size() > 1 && kept_bytes > kept_bytes_) {
            const FedFile& oldest = kept.front();
            // Only the file that was fed goes, not one put under its name since.
            struct stat now;
            if (::lstat(oldest.path.c_str(), &now) == 0 && now.st_dev == oldest.device && now.st_ino == oldest.inode) {
                ::unlink(oldest.path.c_str());
            }
            kept_bytes -= oldest.size;
            kept.pop_front();
        }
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

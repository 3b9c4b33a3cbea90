#include "render/encoder/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace vorlane::render::encoder {

namespace {

constexpr int kPollMs = 50;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

bool ExitStatus::success() const { return WIFEXITED(raw) && WEXITSTATUS(raw) == 0; }

std::string ExitStatus::describe() const {
    if (WIFEXITED(raw)) return "exit status: " + std::to_string(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) {
        int number = WTERMSIG(raw);
        std::string text = "signal: " + std::to_string(number);
        if (const char* name = sigabbrev_np(number)) text += std::string(" (SIG") + name + ")";
        if (WCOREDUMP(raw)) text += " (core dumped)";
        return text;
    }
    return "unrecognised wait status " + std::to_string(raw);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::string& program,
                                                          const std::vector<std::string>& arguments, Stream out,
                                                          Stream err, Stream in) {
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    auto fail = [&](int error_number) {
        for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) {
            close_fd(*fd);
        }
        return Failure{os_error_text(error_number)};
    };
    if (in == Stream::Pipe) {
        if (::pipe2(in_pipe, O_CLOEXEC) != 0) return fail(errno);
        // Room for a whole frame or so: fewer wake-ups on both sides. Best effort.
        (void)::fcntl(in_pipe[1], F_SETPIPE_SZ, 1 << 20);
    }
    if (out == Stream::Pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno);
    if (err == Stream::Pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in == Stream::Pipe) {
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (out == Stream::Pipe) {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (err == Stream::Pipe) {
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // The editor's sockets and files that lack close-on-exec stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals that the editor ignores would stay ignored in the child; give it the defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return fail(rc);

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    child->stdin_fd_ = in_pipe[1];
    child->stdout_fd_ = out_pipe[0];
    child->stderr_fd_ = err_pipe[0];
    return child;
}

ChildProcess::~ChildProcess() {
    close_fd(stdin_fd_);
    close_stdout();
    close_stderr();
}

void ChildProcess::close_stdout() { close_fd(stdout_fd_); }
void ChildProcess::close_stderr() { close_fd(stderr_fd_); }

std::optional<Result<ExitStatus>> ChildProcess::try_wait() {
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid_, &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return std::nullopt;
    if (rc < 0) return Result<ExitStatus>(Failure{os_error_text(errno)});
    reaped_ = true;
    return Result<ExitStatus>(ExitStatus{status});
}

Result<ExitStatus> ChildProcess::wait() {
    if (reaped_) return Failure{"the process has already been waited for"};
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return Failure{os_error_text(errno)};
    reaped_ = true;
    return ExitStatus{status};
}

Result<ExitStatus> ChildProcess::wait_or_stop(const std::function<bool()>& stop, std::chrono::milliseconds grace) {
    if (!stop) return wait();
    while (true) {
        if (auto done = try_wait()) return *done;
        if (stop()) return terminate(grace);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs / 5));
    }
}

Result<ExitStatus> ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (reaped_) return Failure{"the process has already been waited for"};
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto done = try_wait()) return *done;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (auto done = try_wait()) return *done;
    ::kill(pid_, SIGKILL);
    return wait();
}

LineReader::Status LineReader::next(std::string& line, const std::function<bool()>& stop) {
    while (true) {
        auto newline = buffer_.find('\n', scanned_);
        if (newline != std::string::npos) {
            std::size_t length = newline;
            if (length > 0 && buffer_[length - 1] == '\r') --length;
            line.assign(buffer_, 0, length);
            buffer_.erase(0, newline + 1);
            scanned_ = 0;
            return Status::Line;
        }
        scanned_ = buffer_.size();
        if (end_) {
            if (buffer_.empty()) return Status::End;
            line.swap(buffer_);
            buffer_.clear();
            scanned_ = 0;
            return Status::Line;
        }
        if (stop) {
            if (stop()) return Status::Stopped;
            pollfd pfd{fd_, POLLIN, 0};
            int ready = ::poll(&pfd, 1, kPollMs);
            if (ready < 0 && errno != EINTR) {
                end_ = true;
                continue;
            }
            if (ready <= 0) continue;
        }
        char chunk[65536];
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            end_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace vorlane::render::encoder

#include "render/encoder/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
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

namespace {

// Children that have been started and not yet reaped. A child is reaped only
// under this mutex, after it has left the set, so end_all_children never
// signals a process id that the system may already have handed to another
// program.
std::mutex live_mutex;
std::set<pid_t> live_children;
bool quitting = false;

// The program's path as execve wants it: a name without a slash is looked up
// in PATH (before the fork: the child may only make async-signal-safe calls).
Result<std::string> resolve_program(const std::string& program) {
    if (program.empty()) return Failure{os_error_text(ENOENT)};
    if (program.find('/') != std::string::npos) return program;
    const char* path_env = std::getenv("PATH");
    std::string_view path = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    int error = ENOENT;
    while (true) {
        auto colon = path.find(':');
        std::string dir(path.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (errno == EACCES) error = EACCES;
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return Failure{os_error_text(error)};
}

// Tells the parent why the child could not become the program, and ends it.
[[noreturn]] void fail_child(int report_fd, int error) {
    (void)!::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

// Runs in the child until execve, in the editor's memory: async-signal-safe
// calls only, and nothing written but its own locals (and errno, which the
// parent reads only when the child could not be made).
[[noreturn]] void exec_child(const char* path, char* const* argv, pid_t parent, int in_fd, int out_fd, int err_fd,
                             int report_fd) {
    // The child dies with the editor, however the editor ends (a crash, a
    // kill, or a quit that skips every destructor). The signal comes when the
    // thread that forked exits; that thread waits for this child.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the editor ended before the line above took effect

    // Signals the editor handles or ignores would stay so in FFmpeg; give it the defaults.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) ::sigaction(number, &plain, nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);

    int source_in = in_fd >= 0 ? in_fd : ::open("/dev/null", O_RDONLY);
    if (source_in < 0 || ::dup2(source_in, 0) < 0) fail_child(report_fd, errno);
    for (auto [fd, target] : {std::pair{out_fd, 1}, std::pair{err_fd, 2}}) {
        int source = fd >= 0 ? fd : ::open("/dev/null", O_WRONLY);
        if (source < 0 || ::dup2(source, target) < 0) fail_child(report_fd, errno);
    }
    // The editor's sockets and files stay out of the child; the report pipe
    // closes itself at exec.
    if (report_fd > 3) ::close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
    ::close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
    ::execve(path, argv, environ);
    fail_child(report_fd, errno);
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::string& program,
                                                          const std::vector<std::string>& arguments, Stream out,
                                                          Stream err, Stream in) {
    auto resolved = resolve_program(program);
    if (!resolved.ok()) return Failure{resolved.error()};
    const std::string path = resolved.value();

    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int report_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1],
                        &report_pipe[0], &report_pipe[1]}) {
            close_fd(*fd);
        }
    };
    auto fail = [&](int error_number) {
        close_all();
        return Failure{os_error_text(error_number)};
    };
    if (in == Stream::Pipe) {
        if (::pipe2(in_pipe, O_CLOEXEC) != 0) return fail(errno);
        // Room for a whole frame or so: fewer wake-ups on both sides. Best effort.
        (void)::fcntl(in_pipe[1], F_SETPIPE_SZ, 1 << 20);
    }
    if (out == Stream::Pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno);
    if (err == Stream::Pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(errno);
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) return fail(errno);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    std::unique_lock lock(live_mutex);
    if (quitting) {
        close_all();
        return Failure{"the editor is quitting"};
    }
    // No handler of the editor may run in the child between fork and exec.
    sigset_t all, old_mask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old_mask);
    // The child borrows the editor's memory until its exec (this thread waits
    // meanwhile) instead of a copy of the editor's page tables: a fork of the
    // editor took tens of milliseconds on a virtual machine, and its copy-on-write
    // pages then cost the editor's threads a page fault at each page they wrote,
    // which held the export's first frames and FFmpeg's start back. The child
    // only makes system calls on its own stack frame before exec or _exit.
    const pid_t pid = ::vfork();
    if (pid == 0) exec_child(path.c_str(), argv.data(), parent, in_pipe[0], out_pipe[1], err_pipe[1], report_pipe[1]);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (pid < 0) {
        lock.unlock();
        return fail(fork_error);
    }
    live_children.insert(pid);
    lock.unlock();

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    close_fd(report_pipe[1]);
    child->stdin_fd_ = std::exchange(in_pipe[1], -1);
    child->stdout_fd_ = std::exchange(out_pipe[0], -1);
    child->stderr_fd_ = std::exchange(err_pipe[0], -1);

    // The report pipe closes at a successful exec; otherwise it carries the cause.
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report_pipe[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close_fd(report_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        (void)child->wait();
        return Failure{os_error_text(error)};
    }
    return child;
}

void end_all_children() {
    std::lock_guard lock(live_mutex);
    quitting = true;
    for (pid_t pid : live_children) ::kill(pid, SIGKILL);
    // Waited for (not reaped) so that nothing they write lands after this returns.
    for (pid_t pid : live_children) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    }
}

ChildProcess::~ChildProcess() {
    close_fd(stdin_fd_);
    close_stdout();
    close_stderr();
    // A run that ends early (an exception, say) must not leave its program running.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }
}

void ChildProcess::close_stdout() { close_fd(stdout_fd_); }
void ChildProcess::close_stderr() { close_fd(stderr_fd_); }

Result<ExitStatus> ChildProcess::reap() {
    std::lock_guard lock(live_mutex);
    live_children.erase(pid_);
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    reaped_ = true;
    if (rc < 0) return Failure{os_error_text(errno)};
    return ExitStatus{status};
}

std::optional<Result<ExitStatus>> ChildProcess::try_wait() {
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return Result<ExitStatus>(Failure{os_error_text(errno)});
    if (info.si_pid == 0) return std::nullopt;
    return reap();
}

Result<ExitStatus> ChildProcess::wait() {
    if (reaped_) return Failure{"the process has already been waited for"};
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return Failure{os_error_text(errno)};
    return reap();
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

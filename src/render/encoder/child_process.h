#pragma once
// A child program started from an argument vector (never through a shell), with
// its streams piped or connected to the null device. Standard input is never the
// editor's own: FFmpeg reads keystrokes from a terminal on its standard input,
// and a backgrounded editor would otherwise see FFmpeg stopped by the terminal.
// A child never outlives the editor: it is killed when the editor dies, and
// end_all_children ends every child on the way out.
#include "core/os_error.h"
#include "core/result.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlane::render::encoder {

// How a child program ended, as waitpid reported it.
struct ExitStatus {
    int raw = 0;
    bool success() const;
    // "exit status: 1", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)".
    std::string describe() const;
};

class ChildProcess {
public:
    enum class Stream { Pipe, Null };

    // Starts `program` (looked up in PATH when it has no slash) with `arguments`
    // (the program name itself is prepended as argv[0]). On failure: the system's
    // description of the cause.
    static Result<std::unique_ptr<ChildProcess>> start(const std::string& program,
                                                       const std::vector<std::string>& arguments, Stream out,
                                                       Stream err, Stream in = Stream::Null);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    int stdout_fd() const { return stdout_fd_; }
    int stderr_fd() const { return stderr_fd_; }
    // The writing end of a piped standard input; the caller owns it from now on.
    int release_stdin() { return std::exchange(stdin_fd_, -1); }
    void close_stdout();
    void close_stderr();

    // Blocks until the child has ended; on failure the system's description.
    Result<ExitStatus> wait();
    // Waits like wait(), but checks `stop` every few milliseconds and, once it
    // says so, ends the child: SIGTERM, then SIGKILL after `grace`.
    Result<ExitStatus> wait_or_stop(const std::function<bool()>& stop, std::chrono::milliseconds grace);
    // SIGTERM, then SIGKILL when the child has not exited after `grace`; reaps it.
    Result<ExitStatus> terminate(std::chrono::milliseconds grace);

private:
    ChildProcess() = default;
    // Nullopt while the child still runs.
    std::optional<Result<ExitStatus>> try_wait();
    // Collects the exit status of a child that has ended.
    Result<ExitStatus> reap();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
};

// Kills every running child and waits until each has ended; no child starts
// after it. For the editor's way out.
void end_all_children();

// Reads a pipe line by line. A line ends at "\n"; a "\r" right before it goes
// with it; text after the last "\n" is a last line.
class LineReader {
public:
    enum class Status { Line, End, Stopped };
    explicit LineReader(int fd) : fd_(fd) {}
    // `stop` (optional) is checked while no data arrives; a read error counts as the end.
    Status next(std::string& line, const std::function<bool()>& stop = {});

private:
    int fd_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool end_ = false;
};

}  // namespace vorlane::render::encoder

#pragma once
// Frames reach FFmpeg while the page still renders: the encoding run starts
// FFmpeg on a pipe and a feeder hands it the numbered frame files of the
// scratch directory in order, each as soon as "write_frame" has finished it.
// The files stay where they are (the scratch directory is removed as a whole).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace vorlane::render::encoder {

// Which scratch files are being written at this moment, process-wide, so that a
// feeder never reads a frame that is only half there. Every frame write goes
// through write_frame (scratch.h), which marks its file for the time it writes.
class FrameArrivals {
public:
    static FrameArrivals& instance();

    // Marks a file as being written for the guard's lifetime.
    class Writing {
    public:
        Writing(FrameArrivals& arrivals, std::string path);
        ~Writing();
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

    private:
        FrameArrivals& arrivals_;
        std::string path_;
    };

    enum class Wait { Ready, Stopped, Gone, Idle };
    // Blocks until `path` is a complete file (Ready), `stop` answers true
    // (Stopped), `dir` is no directory any more (Gone) or `idle_limit` has
    // passed (Idle).
    Wait wait_for(const std::string& path, const std::string& dir, const std::function<bool()>& stop,
                  std::chrono::milliseconds idle_limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multiset<std::string> writing_;
};

// The path of frame `number` (1-based) in `dir`: frame_0001.png, ...
std::string frame_file(const std::string& dir, std::uint32_t number);

// Writes frames 1 to `total` of `dir` into `fd` (FFmpeg's standard input) on a
// thread of its own and closes `fd` after the last one, or as soon as feeding
// cannot go on. A frame that does not come (the directory removed, nothing new
// for `idle_limit`, a read error) is a failure; FFmpeg having stopped reading is
// not (its exit status says why).
class FrameFeeder {
public:
    FrameFeeder(std::string dir, std::uint32_t total, int fd, std::function<bool()> stop,
                std::chrono::milliseconds idle_limit);
    ~FrameFeeder();
    FrameFeeder(const FrameFeeder&) = delete;
    FrameFeeder& operator=(const FrameFeeder&) = delete;

    bool failed() const;
    std::optional<std::string> failure() const;
    // Stops waiting for frames, waits for the thread to end and closes the pipe.
    void finish();

private:
    void run();
    void fail(std::string text);
    void close_input();

    const std::string dir_;
    const std::uint32_t total_;
    int fd_;
    const std::function<bool()> stop_;
    const std::chrono::milliseconds idle_limit_;
    std::atomic<bool> finishing_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::optional<std::string> failure_;
    std::thread thread_;
};

}  // namespace vorlane::render::encoder

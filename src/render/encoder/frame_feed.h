#pragma once
// Frames reach FFmpeg while the page still renders: the encoding run starts
// FFmpeg on a pipe and a feeder hands it the numbered frame files of the
// scratch directory in order, each as soon as "write_frame" has finished it.
// Fed frames stay a while (a still frame is written as a second name of the one
// before it), then go; the scratch directory is removed as a whole at the end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "render/encoder/frame_unpack.h"

namespace vorlane::render::encoder {

// Wakes the feeders waiting for frames whenever a scratch file has arrived.
// Every frame write goes through write_frame or link_frame (scratch.h), which
// put a file under its name only once it is whole; a feeder also looks again
// every few milliseconds, so files put there by other means are found too.
class FrameArrivals {
public:
    static FrameArrivals& instance();

    // A file has been put in place.
    void arrived();

    enum class Wait { Ready, Stopped, Gone, Idle };
    // Blocks until `path` is a file (Ready), `stop` answers true (Stopped),
    // `dir` is no directory any more (Gone) or `idle_limit` has passed (Idle).
    Wait wait_for(const std::string& path, const std::string& dir, const std::function<bool()>& stop,
                  std::chrono::milliseconds idle_limit);
    // The same for whichever of `paths` comes first; `ready` is set to its position.
    Wait wait_for_any(const std::vector<std::string>& paths, const std::string& dir, const std::function<bool()>& stop,
                      std::chrono::milliseconds idle_limit, std::size_t& ready);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// How many frames of each scratch directory the running encoding has handed to
// FFmpeg. The page reads it to hold its writing to FFmpeg's pace: it writes only
// a bounded amount ahead of what FFmpeg has taken, so that the scratch folder
// stays small whatever the video's length and codec.
class FramesTaken {
public:
    static FramesTaken& instance();

    void set(const std::string& dir, std::uint32_t count);
    // The encoding of `dir` has ended.
    void forget(const std::string& dir);
    // The count for `dir` as soon as it is more than `after`, or as it is once
    // `limit` has passed (0 while no encoding feeds from `dir`).
    std::uint32_t wait_beyond(const std::string& dir, std::uint32_t after, std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::uint32_t> taken_;
};

// How the frames of a run are stored: PNG pictures of any size, or raw pixels,
// every frame exactly `frame_bytes` long, each either as it is or packed
// (frame_unpack.h), whichever the page sent.
struct FrameInput {
    std::string extension = "png";
    std::uint64_t frame_bytes = 0;  // 0: not known (PNG)
};

// The path of frame `number` (1-based) in `dir`: frame_0001.png, ...
std::string frame_file(const std::string& dir, std::uint32_t number, const std::string& extension = "png");

// Fed frames the scratch directory keeps before the oldest are removed, so
// that a long video of raw frames does not fill the disk.
inline constexpr std::uint64_t kKeptFedBytes = 64ull << 20;

// Writes frames 1 to `total` of `dir` into `fd` (FFmpeg's standard input) on a
// thread of its own and closes `fd` after the last one, or as soon as feeding
// cannot go on. A frame that does not come (the directory removed, nothing new
// for `idle_limit`, a read error), one of the wrong length, or FFmpeg taking
// nothing for `idle_limit` is a failure; FFmpeg having stopped reading is not
// (its exit status says why).
// Fed frames beyond `kept_bytes` are removed, oldest first, but only the files
// that were fed: a file put under a fed frame's name since stays.
// A raw frame is read (and unpacked) whole before any of it goes into the
// pipe: FFmpeg reads a frame at a time and a pipe holds a third of a 1080p
// frame, so a frame unpacked on the way could keep FFmpeg waiting on the
// unpacking in the middle of a frame; whole, it waits only for the pipe to be
// refilled. A damaged or short frame then never reaches FFmpeg at all.
class FrameFeeder {
public:
    FrameFeeder(std::string dir, std::uint32_t total, int fd, std::function<bool()> stop,
                std::chrono::milliseconds idle_limit, FrameInput input = {}, std::uint64_t kept_bytes = kKeptFedBytes);
    ~FrameFeeder();
    FrameFeeder(const FrameFeeder&) = delete;
    FrameFeeder& operator=(const FrameFeeder&) = delete;

    bool failed() const;
    std::optional<std::string> failure() const;
    // Stops waiting for frames, waits for the thread to end and closes the pipe.
    void finish();

private:
    enum class Fed { Whole, Stopped, Closed, Failed };
    void run();
    // A fed file: its name and what it was (its size, device and inode).
    struct FedFile {
        std::string path;
        std::uint64_t size = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // `packed`: the file holds the frame packed (frame_unpack.h).
    Fed feed(std::uint32_t number, const std::string& path, bool packed, FedFile& fed);
    // Reads raw frame `number` from `file` into frame_, unpacking it when `packed`; Whole or Failed.
    Fed gather(std::uint32_t number, int file, bool packed);
    bool write_out(const char* data, std::size_t size, const std::function<bool()>& stop);
    void fail(std::string text);
    void close_input();

    const std::string dir_;
    const std::uint32_t total_;
    int fd_;
    const std::function<bool()> stop_;
    const std::chrono::milliseconds idle_limit_;
    const FrameInput input_;
    const std::uint64_t kept_bytes_;
    // What reading and unpacking the frames use, made once for the whole run.
    std::vector<char> buffer_;
    std::optional<FrameUnpacker> unpacker_;
    // One whole raw frame, as it goes to FFmpeg.
    std::vector<char> frame_;
    std::atomic<bool> finishing_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::optional<std::string> failure_;
    std::thread thread_;
};

}  // namespace vorlane::render::encoder

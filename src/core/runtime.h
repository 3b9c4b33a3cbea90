#pragma once
// The asynchronous runtime shared by the native side: worker threads for quick
// command tasks and the bridge's sockets, a pool for file work, and a pool for
// commands that wait (an encoding, an FFmpeg check, a frame write), so neither a
// long write nor a slow command ever starves the bridge. Started on first use.
#include <utility>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vorlane {

class Runtime {
public:
    // The process-wide runtime, created on first use.
    static Runtime& instance();

    explicit Runtime(unsigned workers);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io() { return io_; }
    void spawn(std::function<void()> task);           // runs on a worker thread
    void spawn_blocking(std::function<void()> task);  // runs on the file-work pool
    void spawn_command(std::function<void()> task);   // runs on the blocking-command pool
    void stop();

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    boost::asio::thread_pool blocking_;
    boost::asio::thread_pool commands_;
    std::vector<std::thread> threads_;
};

}  // namespace vorlane

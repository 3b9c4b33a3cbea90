#pragma once
// The asynchronous runtime shared by the native side: worker threads for the
// command tasks and the bridge, and a separate blocking pool for file work, so a
// long write never starves the bridge's sockets. Started on first use.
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
    void spawn_blocking(std::function<void()> task);  // runs on the blocking pool
    void stop();

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    boost::asio::thread_pool blocking_;
    std::vector<std::thread> threads_;
};

}  // namespace vorlane

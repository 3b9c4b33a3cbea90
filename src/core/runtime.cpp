#include "core/runtime.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace vorlane {

Runtime& Runtime::instance() {
    static Runtime runtime(std::max(4u, std::thread::hardware_concurrency()));
    return runtime;
}

// A command on the blocking pool may hold its thread for a whole encoding, so the
// pool is as wide as the worker pool: quick blocking commands still find a thread.
Runtime::Runtime(unsigned workers)
    : guard_(boost::asio::make_work_guard(io_)), blocking_(4), commands_(std::max(4u, workers)) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(std::function<void()> task) { boost::asio::post(io_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { boost::asio::post(blocking_, std::move(task)); }

void Runtime::spawn_command(std::function<void()> task) { boost::asio::post(commands_, std::move(task)); }

void Runtime::stop() {
    guard_.reset();
    io_.stop();
    blocking_.stop();
    commands_.stop();
    for (auto& thread : threads_) {
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    }
    threads_.clear();
    blocking_.join();
    commands_.join();
}

}  // namespace vorlane

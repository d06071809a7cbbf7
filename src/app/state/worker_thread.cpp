#include "app/state/worker_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::state {

WorkerThread::WorkerThread(std::string name) : name_(std::move(name)) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "spawn %s thread: %s\n", name_.c_str(), e.what());
        std::abort();
    }
}

WorkerThread::~WorkerThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    // A command that held the last share of the state ends the worker from inside.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
}

bool WorkerThread::post(std::function<void()> command) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queue_.push_back(std::move(command));
    }
    wake_.notify_one();
    return true;
}

void WorkerThread::run() {
    base::set_current_thread_name(name_);
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        auto command = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            command();
        } catch (const std::exception& e) {
            log::error("larkspin::state", "worker command failed", {{"worker", name_}, {"err", e.what()}});
        }
        lock.lock();
    }
}

}  // namespace larkspin::state

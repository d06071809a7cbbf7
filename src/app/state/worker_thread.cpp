#include "app/state/worker_thread.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>

#include "core/logging/log.hpp"

namespace larkspin::state {

// Shared by the worker's owner and its thread, so the thread may finish the
// queued commands after the owner is gone.
struct WorkerThread::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> commands;  // under `mutex`
    bool stopping = false;                       // under `mutex`
};

namespace {

void run(const std::string& name, WorkerThread::Queue& queue) {
    std::unique_lock lock(queue.mutex);
    while (true) {
        queue.wake.wait(lock, [&] { return queue.stopping || !queue.commands.empty(); });
        if (queue.commands.empty()) return;
        auto command = std::move(queue.commands.front());
        queue.commands.pop_front();
        lock.unlock();
        try {
            command();
        } catch (const std::exception& e) {
            log::error("larkspin::state", "worker command failed", {{"worker", name}, {"err", e.what()}});
        }
        command = nullptr;  // what it captured goes before the next wait
        lock.lock();
    }
}

}  // namespace

WorkerThread::WorkerThread(std::string name) : name_(std::move(name)), queue_(std::make_shared<Queue>()) {
    try {
        thread_ = base::LetGoThread(name_, [name = name_, queue = queue_] { run(name, *queue); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spawn %s thread: %s\n", name_.c_str(), e.what());
        std::abort();
    }
}

WorkerThread::~WorkerThread() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->wake.notify_all();
    // A command that held the last share of the state ends the worker from
    // inside; LetGoThread then detaches at once.
    thread_.let_go();
}

bool WorkerThread::post(std::function<void()> command) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) return false;
        queue_->commands.push_back(std::move(command));
    }
    queue_->wake.notify_one();
    return true;
}

}  // namespace larkspin::state

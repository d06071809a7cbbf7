#include "app/netlib/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

#include "core/base/exception_text.hpp"
#include "core/base/thread_group.hpp"
#include "core/logging/log.hpp"

namespace larkspin::netlib::runtime {

namespace {

constexpr std::string_view kRuntimeLogTarget = "larkspin::netlib::runtime";

// A queue served by named threads: `floor` of them live for the whole process,
// more start while jobs wait and no thread is idle, up to `ceiling`; those above
// the floor end after `idle_exit` without work. Any thread may post; the pool's
// destructor (at process exit) stops and joins every thread.
class WorkerPool {
public:
    WorkerPool(std::string name, std::size_t floor, std::size_t ceiling, std::chrono::seconds idle_exit)
        : name_(std::move(name)), floor_(floor), ceiling_(ceiling), idle_exit_(idle_exit) {}
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        threads_.stop_and_join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job) {
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            start = idle_ < jobs_.size() && threads_running_ < ceiling_;
            if (start) ++threads_running_;
        }
        if (!start) {
            wake_.notify_one();
            return;
        }
        auto started = threads_.start(name_, [this](std::stop_token stop) { serve(stop); });
        if (!started) {
            bool none_runs = false;
            {
                std::lock_guard lock(mutex_);
                none_runs = --threads_running_ == 0;
            }
            // Without a single thread the runtime cannot be built: nothing queued
            // would ever run, so the process ends. A pool that only failed to grow
            // keeps serving with the threads it has.
            if (none_runs) {
                std::fprintf(stderr, "network library runtime: %s\n", started.error().c_str());
                std::abort();
            }
            log::warn(kRuntimeLogTarget, "network library: no thread could be started", {{"error", started.error()}});
        }
    }

private:
    void serve(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woke = wake_.wait_for(lock, idle_exit_, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (stopping_ || stop.stop_requested()) break;
            if (!woke) {
                if (threads_running_ > floor_) break;
                continue;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            run(job);
            lock.lock();
        }
        --threads_running_;
    }

    static void run(const std::function<void()>& job) {
        try {
            job();
        } catch (...) {
            log::warn(kRuntimeLogTarget, "network library: a task failed",
                      {{"error", base::exception_text(std::current_exception())}});
        }
    }

    const std::string name_;
    const std::size_t floor_;
    const std::size_t ceiling_;
    const std::chrono::seconds idle_exit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;  // under mutex_
    std::size_t idle_ = 0;                    // under mutex_
    std::size_t threads_running_ = 0;         // under mutex_
    bool stopping_ = false;                   // under mutex_
    base::ThreadGroup threads_;               // last: destroyed (joined) first
};

// Made together so that the exit ends them in a fixed order: background tasks
// first (they wait on calls), then the calls.
struct Pools {
    WorkerPool calls{"ls-net-call", 0, 16, std::chrono::seconds(30)};
    WorkerPool background{"ls-netlib", 2, 2, std::chrono::seconds(60)};
};

Pools& pools() {
    static Pools instance;
    return instance;
}

}  // namespace

void spawn(std::function<void()> task) { pools().background.post(std::move(task)); }

void run_call(std::function<void()> call) { pools().calls.post(std::move(call)); }

}  // namespace larkspin::netlib::runtime

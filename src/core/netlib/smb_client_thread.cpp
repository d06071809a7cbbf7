#include "core/netlib/smb_client_thread.hpp"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/named_thread.hpp"

namespace larkspin::netlib::smb {
namespace {

constexpr std::string_view kClientThreadName = "ls-smb-client";

// Started on first use; its thread is stopped and joined when the process
// exits. The object itself stays: a backend destroyed later in the exit still
// finds it and runs its last calls on its own thread.
class ClientThread {
public:
    ClientThread() : thread_(base::spawn_named(kClientThreadName, [this] { serve(); })) {}
    ~ClientThread() = delete;

    // Runs what is queued, then ends and joins the thread, then the cleanups.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        if (thread_.joinable()) thread_.join();
        std::vector<std::function<void()>> cleanups;
        {
            std::lock_guard lock(mutex_);
            cleanups.swap(at_end_);
        }
        for (const auto& cleanup : cleanups) cleanup();
    }

    void at_end(std::function<void()> cleanup) {
        std::lock_guard lock(mutex_);
        if (!ended_) at_end_.push_back(std::move(cleanup));
    }
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    void run(const std::function<void()>& job) {
        if (std::this_thread::get_id() == thread_.get_id()) return job();
        std::packaged_task<void()> task([&job] { job(); });
        auto done = task.get_future();
        {
            std::unique_lock lock(mutex_);
            if (ended_) {
                // Late jobs of the exit run here, still one at a time.
                lock.unlock();
                std::lock_guard after(after_end_);
                return job();
            }
            tasks_.push_back(&task);
        }
        queued_.notify_one();
        done.get();
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) break;  // stopping with nothing left
            auto* task = tasks_.front();
            tasks_.pop_front();
            lock.unlock();
            (*task)();
            lock.lock();
        }
        ended_ = true;
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::packaged_task<void()>*> tasks_;  // under mutex_; each owned by its waiting caller
    bool stopping_ = false;                          // under mutex_
    bool ended_ = false;                             // under mutex_
    std::vector<std::function<void()>> at_end_;      // under mutex_
    std::mutex after_end_;
    std::thread thread_;  // last: starts once the rest is ready
};

ClientThread& client_thread() {
    static ClientThread* const instance = [] {
        auto* made = new ClientThread();
        std::atexit([] { client_thread().stop(); });
        return made;
    }();
    return *instance;
}

}  // namespace

void run_on_client_thread(const std::function<void()>& job) { client_thread().run(job); }

void at_client_thread_end(std::function<void()> cleanup) { client_thread().at_end(std::move(cleanup)); }

}  // namespace larkspin::netlib::smb

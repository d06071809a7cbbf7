#pragma once
// The program's main event loop: the one thread on which calls are dispatched
// and synchronous commands run, one at a time and in arrival order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace larkspin::framework {

class MainLoop {
public:
    // Queues `job` to run on the loop's thread. Any thread may post; jobs posted
    // after stop() are dropped.
    void post(std::function<void()> job);

    // Runs queued jobs on the calling thread until stop(); returns the exit code
    // handed to stop().
    int run();

    // Asks run() to return after the job it is running. Any thread.
    void stop(int exit_code = 0);

    bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    int exit_code_ = 0;
    std::thread::id loop_thread_;
};

}  // namespace larkspin::framework

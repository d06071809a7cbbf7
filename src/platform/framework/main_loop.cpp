/*
 * Hands jobs from other threads through one locked queue to the thread inside run(), which sleeps
 * until a job or stop() wakes it.
 */
#include "platform/framework/main_loop.hpp"

namespace larkspin::framework {

void MainLoop::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

int MainLoop::run() {
    loop_thread_ = std::this_thread::get_id();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Checked before the queue, so jobs still waiting at stop() are discarded unrun.
            if (stopping_) {
                jobs_.clear();
                return exit_code_;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so a job may itself post or stop.
        job();
    }
}

void MainLoop::stop(int exit_code) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        exit_code_ = exit_code;
    }
    wake_.notify_all();
}

}  // namespace larkspin::framework

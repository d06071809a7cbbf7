#pragma once
// A one-time mark that one side sets as its last act and another waits for, at
// most a given time: the end of a thread or task that its owner may not outwait.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace larkspin::base {

// Any thread; set once, never cleared.
class EndMark {
public:
    void mark() {
        {
            std::lock_guard held(lock_);
            done_ = true;
        }
        changed_.notify_all();
    }

    // True once marked, at once or within `limit`.
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock held(lock_);
        return changed_.wait_for(held, limit, [this] { return done_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;  // under `lock_`
};

}  // namespace larkspin::base

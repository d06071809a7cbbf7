#pragma once
// The thread of one watched folder's background loop (rescans or re-arming),
// owned by the folder's watch entry. Destroying it fires the loop's stop mark and
// waits for the loop to end; a loop that is rescanning finishes that rescan first.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/watcher/rescan_inbox.hpp"

namespace larkspin::watcher {

class LoopThread {
public:
    // Runs `body` on a new thread named `name`; `inbox` is the loop's stop mark.
    LoopThread(std::string name, std::shared_ptr<RescanInbox> inbox, std::function<void()> body);
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // The stop mark, fired without waiting for the loop.
    void stop() { inbox_->stop(); }
    // True once the loop has returned: destroying it then does not wait.
    bool finished() const { return done_->load(); }

private:
    std::shared_ptr<RescanInbox> inbox_;
    std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

}  // namespace larkspin::watcher

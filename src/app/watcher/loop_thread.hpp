#pragma once
// The thread of one watched folder's background loop (rescans or re-arming),
// owned by the folder's watch entry. Destroying it fires the loop's stop mark and
// waits for the loop to end; a loop that is rescanning finishes that rescan first.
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

private:
    std::shared_ptr<RescanInbox> inbox_;
    std::thread thread_;
};

}  // namespace larkspin::watcher

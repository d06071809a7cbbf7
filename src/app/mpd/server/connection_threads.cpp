#include "app/mpd/server/connection_threads.hpp"

#include <system_error>

#include "core/base/thread_name.hpp"

namespace larkspin::mpd {

ConnectionThreads::~ConnectionThreads() { join_all(); }

void ConnectionThreads::join_all() {
    std::list<Entry> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(threads_);
    }
    for (auto& entry : all) {
        if (!entry.thread.joinable()) continue;
        // A client thread whose ending released the server's last share is past its
        // body and touches nothing of ours any more: it ends on its own.
        if (entry.thread.get_id() == std::this_thread::get_id()) entry.thread.detach();
        else entry.thread.join();
    }
}

void ConnectionThreads::join_ended() {
    std::list<Entry> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            auto next = std::next(it);
            if (it->ended->load()) ended.splice(ended.end(), threads_, it);
            it = next;
        }
    }
    // The flag is the body's last step, so these joins return at once.
    for (auto& entry : ended) entry.thread.join();
}

bool ConnectionThreads::spawn(std::function<void()> body) {
    join_ended();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    Entry entry{std::thread(), ended};
    try {
        entry.thread = std::thread([body = std::move(body), ended] {
            base::set_current_thread_name("mpd-conn");
            body();
            ended->store(true);
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(entry));
    return true;
}

std::size_t ConnectionThreads::live() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace larkspin::mpd

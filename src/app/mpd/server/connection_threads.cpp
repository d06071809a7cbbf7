#include "app/mpd/server/connection_threads.hpp"

namespace larkspin::mpd {

ConnectionThreads::ConnectionThreads(std::chrono::milliseconds idle_wait) : idle_wait_(idle_wait) {}

ConnectionThreads::~ConnectionThreads() { stop_and_join(); }

bool ConnectionThreads::run(std::function<void()> client) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        // Each waiting thread takes one client: hand over only while one is free.
        if (waiting_ > handed_.size()) {
            handed_.push_back(std::move(client));
            wake_.notify_one();
            return true;
        }
    }
    auto started = threads_.start("mpd-conn", [this, first = std::move(client)](std::stop_token stop) mutable {
        serve_clients(stop, std::move(first));
    });
    return started.has_value();
}

void ConnectionThreads::serve_clients(const std::stop_token& stop, std::function<void()> first) {
    std::function<void()> client = std::move(first);
    while (true) {
        client();
        // The thread counts as waiting before the finished client lets go of its
        // connection slot: a client let in by that slot then finds this thread,
        // where otherwise it could start a thread of its own while this one went
        // on to wait out its idle time beside it.
        {
            std::lock_guard lock(mutex_);
            ++waiting_;
        }
        // What the finished client holds (its server's context, its connection
        // slot) goes now, not when the next client comes or the wait runs out.
        client = nullptr;
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, stop, idle_wait_, [this] { return !handed_.empty(); });
        --waiting_;
        // A client handed to this thread is run whatever woke it; otherwise the
        // wait ran out or the threads are stopping.
        if (handed_.empty()) return;
        client = std::move(handed_.front());
        handed_.pop_front();
    }
}

std::size_t ConnectionThreads::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void ConnectionThreads::stop_and_join() noexcept {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    threads_.stop_and_join();
}

}  // namespace larkspin::mpd

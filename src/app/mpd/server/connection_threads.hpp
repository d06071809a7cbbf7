#pragma once
// The threads of the connected clients. A connection blocks on its socket, the
// database and the player for its whole life, so each gets a thread of its own
// rather than a share of the server's two runtime threads; an idle client costs
// one sleeping thread.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace larkspin::mpd {

// Shared by the accept loop (spawn) and the worker (the last owner joins).
class ConnectionThreads {
public:
    ConnectionThreads() = default;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;
    // Joins every thread: their connections end on the server's stop token.
    ~ConnectionThreads();

    // Runs `body` on a new thread "mpd-conn"; false when the system refused the
    // thread (the body is then dropped unrun). Joins the threads that have ended.
    bool spawn(std::function<void()> body);

    // Waits for every thread started so far (their connections must be ending).
    void join_all();

    // Threads started and not yet joined (for tests and diagnostics).
    std::size_t live() const;

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void join_ended();

    mutable std::mutex mutex_;
    std::list<Entry> threads_;
};

}  // namespace larkspin::mpd

#pragma once
// One lock per plug-in id, so that an install, an uninstall, an enable change,
// an option change and a call into the same plug-in never overlap, while work on
// different plug-ins never waits. Entries are made on first use and kept for the
// process's life (one small entry per id used).
//
// Waiters are served in the order they asked. A command queues the rest of its
// work as a job (`run`), so while it waits it holds no thread of the blocking
// pool, which is only as large as the machine has cores; a background look-up
// that already runs on a thread of its own may wait on it (`lock`).
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace larkspin::plugins {

// Hands a job to a thread (the blocking pool); never waits. A job it drops
// without running (the runtime shut down) still passes the lock on.
using PostJob = std::function<void(std::function<void()>)>;

// A lock that serves its waiters first come, first served.
class PluginLock : public std::enable_shared_from_this<PluginLock> {
public:
    // Waits on the calling thread for the lock.
    void lock();
    void unlock();
    // Never waits: `job` is posted through `post` when its turn comes, and the
    // lock passes on when it returns (or throws, or is dropped unrun).
    void run(PostJob post, std::function<void()> job);
    // Callers waiting for the lock now (the holder not counted).
    std::uint64_t waiters() const;

private:
    // A queued job, or a thread waiting in `lock` (then `woken` is set).
    struct Waiting {
        PostJob post;
        std::function<void()> job;
        std::shared_ptr<std::promise<void>> woken;
    };
    void start(Waiting next);

    mutable std::mutex mutex_;
    bool held_ = false;              // under mutex_
    std::deque<Waiting> waiting_;    // under mutex_
};

class PluginLocks {
public:
    // The id's lock, not taken. The table's own lock is held only while the
    // entry is found or made, never while an id's lock is awaited.
    std::shared_ptr<PluginLock> lock_host(std::string_view id);

    class Guard {
    public:
        explicit Guard(std::shared_ptr<PluginLock> lock) : lock_(std::move(lock)) { lock_->lock(); }
        ~Guard() { lock_->unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::shared_ptr<PluginLock> lock_;
    };
    // Waits for the id's lock and holds it for the guard's life.
    Guard lock_plugin(std::string_view id) { return Guard(lock_host(id)); }

private:
    std::mutex table_mutex_;
    std::map<std::string, std::shared_ptr<PluginLock>, std::less<>> table_;  // under table_mutex_
};

}  // namespace larkspin::plugins

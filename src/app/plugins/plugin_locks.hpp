#pragma once
// One lock per plug-in id, so that an install, an uninstall, an enable change,
// an option change and a call into the same plug-in never overlap, while work on
// different plug-ins never waits. Entries are made on first use and kept for the
// process's life (one small entry per id used).
//
// The holders run on the blocking pool: a lock is taken with a blocking wait,
// waiters are served in the order they asked, and the returned guard holds it
// until it is dropped, on every path.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace larkspin::plugins {

// A lock that serves its waiters first come, first served.
class PluginLock {
public:
    void lock();
    void unlock();
    // Callers waiting for the lock now (the holder not counted).
    std::uint64_t waiters() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;  // under mutex_
    std::uint64_t serving_ = 0;      // under mutex_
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

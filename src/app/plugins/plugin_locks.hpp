#pragma once
// One lock per plug-in id, so that an install, an uninstall, an enable change,
// an option change and a call into the same plug-in never overlap, while work on
// different plug-ins never waits. Entries are made on first use and kept for the
// process's life (one small entry per id used).
//
// The holders run on the blocking pool: a lock is taken with a blocking wait and
// held by the returned guard until it is dropped, on every path.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace larkspin::plugins {

class PluginLocks {
public:
    // The id's mutex, not locked. The table's own lock is held only while the
    // entry is found or made, never while an id's mutex is awaited.
    std::shared_ptr<std::mutex> lock_host(std::string_view id);

    // Waits for the id's mutex and holds it for the guard's life.
    class Guard {
    public:
        explicit Guard(std::shared_ptr<std::mutex> mutex) : mutex_(std::move(mutex)), lock_(*mutex_) {}

    private:
        std::shared_ptr<std::mutex> mutex_;  // outlives lock_
        std::unique_lock<std::mutex> lock_;
    };
    Guard lock_plugin(std::string_view id) { return Guard(lock_host(id)); }

private:
    std::mutex table_mutex_;
    std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> table_;  // under table_mutex_
};

}  // namespace larkspin::plugins

#pragma once
// The threads that plug-in calls run on, apart from the runtime's blocking pool,
// so that a plug-in that hangs holds one of these threads and never one that file
// and database work waits for. Calls into one plug-in run one at a time, in the
// order they were queued; a queued call waits without holding a thread, so a
// plug-in that hangs delays only its own later calls. Every call that may run
// starts at once: when no thread is free for it a new one is started, so the
// threads number at most the plug-ins called at the same time (a thread stays
// once started, for the next call).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "core/base/thread_group.hpp"

namespace larkspin::plugins {

// Any thread may queue or cancel. The destructor stops the threads after their
// current calls end (a call that never ends keeps it waiting: the host must
// bound its calls) and abandons what is still queued.
class PluginCallPool {
public:
    // Starts no thread until the first call; its threads are named "plugin-call".
    PluginCallPool() = default;
    ~PluginCallPool();
    PluginCallPool(const PluginCallPool&) = delete;
    PluginCallPool& operator=(const PluginCallPool&) = delete;

    struct Job {
        std::string plugin_id;
        std::function<void()> run;      // on a pool thread; must not throw
        std::function<void()> abandon;  // instead of run, when the pool stops first
    };

    // Queues the job; its ticket for cancel(), or none once the pool has stopped
    // (the job is then dropped without either function being called).
    std::optional<std::uint64_t> submit(Job job);

    // Removes a job that has not started; false when it has started or is gone.
    // Neither of its functions is called then.
    bool cancel(std::uint64_t ticket);

    // Jobs queued and not yet started.
    std::size_t queued() const;

private:
    struct Queued {
        std::uint64_t ticket = 0;
        Job job;
    };

    void work(const std::stop_token& stop);
    // Under mutex_: the first queued job whose plug-in is not busy, taken out.
    std::optional<Queued> take_runnable();
    // Under mutex_: the plug-ins with a queued job and no call running, each of
    // which a thread can take up now.
    std::size_t runnable_plugins() const;
    // Under mutex_: starts threads until every runnable plug-in has a free one;
    // false when not even one thread exists to run the queue.
    bool staff_queue();

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Queued> queue_;
    std::set<std::string> busy_;  // plug-ins with a call running
    std::uint64_t next_ticket_ = 1;
    std::size_t free_threads_ = 0;  // started and running no call
    bool stopped_ = false;
    base::ThreadGroup threads_;  // last: stopped and joined before the rest goes
};

}  // namespace larkspin::plugins

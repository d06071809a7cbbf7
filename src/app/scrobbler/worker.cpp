/*
 * Runs tick on a thread of its own at marks counted from the worker's creation. run waits for a
 * mark, makes a pass unless offline, counts the mark and works out the next one from the time
 * after the pass. Stopping takes two flags: stopping_ ends the wait, and the atomic
 * stop_requested_ is what a pass asks through services_.stopping.
 */
#include "app/scrobbler/worker.hpp"

#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"
#include "core/base/exception_text.hpp"
#include "core/base/named_thread.hpp"
#include "core/logging/log.hpp"

namespace larkspin::scrobbler {
namespace {

constexpr std::string_view kWorkerLogTarget = "larkspin_lib::scrobbler";
constexpr std::string_view kWorkerThreadName = "larkspin-scrobble";

// A pass that throws has failed with that text, like one that gives an error:
// the next mark tries again, and the program goes on.
std::optional<std::string> guarded_tick(const ScrobbleServices& services) {
    try {
        return tick(services);
    } catch (...) {
        return base::exception_text(std::current_exception());
    }
}

}  // namespace

std::int64_t next_mark_after(std::int64_t origin, std::int64_t now, std::int64_t period) {
    if (now < origin) return origin;
    // The result lies strictly after `now`, so a mark is not served twice. With origin 5 000 and
    // period 30 000, a `now` of 5 000 gives 35 000, and 70 000 gives 5 000 + 3 × 30 000 = 95 000.
    return origin + ((now - origin) / period + 1) * period;
}

ScrobbleWorker::ScrobbleWorker(ScrobbleServices services)
    : services_(std::move(services)), origin_(clock::monotonic_ms() + kFirstPassDelayMs) {
    // Set before the thread starts, because run hands services_ to the pass without a lock.
    services_.stopping = [this] { return stop_requested_.load(); };
    thread_ = base::spawn_named(kWorkerThreadName, [this] { run(); });
}

ScrobbleWorker::~ScrobbleWorker() {
    stop_requested_ = true;
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so the stop cannot slip in between the waiter's test and its
        // sleep, where the notification would be lost.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t ScrobbleWorker::passes() const {
    std::lock_guard lock(mutex_);
    return passes_;
}

bool ScrobbleWorker::wait_until(std::int64_t deadline) {
    std::unique_lock lock(mutex_);
    while (!stopping_ && clock::monotonic_ms() < deadline) clock::wait_until_monotonic(wake_, lock, deadline);
    return !stopping_;
}

void ScrobbleWorker::run() {
    std::int64_t mark = origin_;
    while (wait_until(mark)) {
        if (!offline::is_offline()) {
            if (auto failed = guarded_tick(services_))
                log::warn(kWorkerLogTarget, "scrobble worker tick failed", {{"err", *failed}});
        }
        {
            std::lock_guard lock(mutex_);
            ++passes_;
        }
        mark = next_mark_after(origin_, clock::monotonic_ms(), kPassPeriodMs);
    }
}

}  // namespace larkspin::scrobbler

#include "app/base/library_jobs.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace larkspin::library_jobs {
namespace {

// The count behind scans_in_progress, with the threads waiting for it to reach 0.
// The count is also read without the lock; it changes under it, so a waiter
// that saw it above 0 cannot miss the wake-up.
struct RunningScans {
    std::mutex mutex;
    std::condition_variable none_left;
    std::atomic<std::uint64_t> count{0};
    std::uint64_t waiters = 0;  // guarded by mutex
};

RunningScans& running_scans() {
    // Never destroyed: a waiter still blocked while the process exits finds it.
    static auto* const scans = new RunningScans;
    return *scans;
}

// Waits until no scan runs, for at most `limit` when there is one; whether none runs.
bool wait_until_no_scans(std::optional<std::chrono::milliseconds> limit) {
    auto& scans = running_scans();
    std::unique_lock lock(scans.mutex);
    const auto none = [&] { return scans.count.load() == 0; };
    ++scans.waiters;
    bool idle = true;
    if (limit) idle = scans.none_left.wait_for(lock, *limit, none);
    else scans.none_left.wait(lock, none);
    --scans.waiters;
    return idle;
}

}  // namespace

std::uint64_t scans_in_progress() noexcept { return running_scans().count.load(); }

void wait_for_no_scans() { wait_until_no_scans(std::nullopt); }

bool wait_for_no_scans(std::chrono::milliseconds limit) { return wait_until_no_scans(limit); }

std::uint64_t scan_waiters() {
    auto& scans = running_scans();
    std::lock_guard lock(scans.mutex);
    return scans.waiters;
}

ScanInFlight::ScanInFlight() {
    auto& scans = running_scans();
    std::lock_guard lock(scans.mutex);
    scans.count.fetch_add(1);
}

ScanInFlight::~ScanInFlight() {
    auto& scans = running_scans();
    bool last = false;
    {
        std::lock_guard lock(scans.mutex);
        last = scans.count.fetch_sub(1) == 1;
    }
    if (last) scans.none_left.notify_all();
}

}  // namespace larkspin::library_jobs

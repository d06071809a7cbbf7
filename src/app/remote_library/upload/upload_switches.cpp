/*
 * Keeps two flags that let one survey or sweep run at a time and be asked to stop; a SweepRun
 * stands for holding the first.
 */
#include "app/remote_library/upload/upload_switches.hpp"

#include <atomic>

namespace larkspin::remote_library::upload {

namespace {

// Process-wide; read and changed atomically from any thread.
std::atomic<bool> UPLOAD_SWEEP_RUNNING{false};
std::atomic<bool> UPLOAD_CANCEL_REQUESTED{false};

}  // namespace

bool cancel_requested() noexcept { return UPLOAD_CANCEL_REQUESTED.load(); }

void request_cancel() noexcept { UPLOAD_CANCEL_REQUESTED.store(true); }

// Returns the previous value: false for the first request, true for a repeated one.
bool upload_cancel_hook() noexcept { return UPLOAD_CANCEL_REQUESTED.exchange(true); }

bool SweepRun::try_enter() noexcept {
    bool idle = false;
    if (!UPLOAD_SWEEP_RUNNING.compare_exchange_strong(idle, true)) return false;
    // Cleared only after the switch is won, so a refused attempt cannot wipe a request meant for
    // the run in progress.
    UPLOAD_CANCEL_REQUESTED.store(false);
    return true;
}

std::optional<SweepRun> SweepRun::enter() noexcept {
    if (!try_enter()) return std::nullopt;
    return std::optional<SweepRun>(std::in_place);
}

SweepRun::~SweepRun() {
    if (!held_) return;
    // Cleared while the switch is still held; done afterwards, it could wipe a request meant for
    // the next run.
    UPLOAD_CANCEL_REQUESTED.store(false);
    UPLOAD_SWEEP_RUNNING.store(false);
}

}  // namespace larkspin::remote_library::upload

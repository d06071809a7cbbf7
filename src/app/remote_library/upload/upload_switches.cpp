#include "app/remote_library/upload/upload_switches.hpp"

#include <atomic>

namespace larkspin::remote_library::upload {

namespace {

// Process-wide; read and changed atomically from any thread.
std::atomic<bool> g_upload_sweep_running{false};
std::atomic<bool> g_upload_cancel_requested{false};

}  // namespace

bool cancel_requested() noexcept { return g_upload_cancel_requested.load(); }

void request_cancel() noexcept { g_upload_cancel_requested.store(true); }

bool upload_cancel_hook() noexcept { return g_upload_cancel_requested.exchange(true); }

bool SweepRun::try_enter() noexcept {
    bool idle = false;
    if (!g_upload_sweep_running.compare_exchange_strong(idle, true)) return false;
    g_upload_cancel_requested.store(false);
    return true;
}

std::optional<SweepRun> SweepRun::enter() noexcept {
    if (!try_enter()) return std::nullopt;
    return std::optional<SweepRun>(std::in_place);
}

SweepRun::~SweepRun() {
    if (!held_) return;
    g_upload_cancel_requested.store(false);
    g_upload_sweep_running.store(false);
}

}  // namespace larkspin::remote_library::upload

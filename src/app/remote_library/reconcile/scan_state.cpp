/*
 * Keeps the scan's state in one atomic and moves it by exchange, so of a cancel and a commit that
 * race from Running exactly one succeeds.
 */
#include "app/remote_library/reconcile/scan_state.hpp"

#include <atomic>

namespace larkspin::remote_library::reconciliation {

namespace {

// Shared by the scan's thread, the cancel command and the task registry's
// cancel action.
std::atomic<ReconcileScanState> RECONCILE_SCAN_STATE{ReconcileScanState::Idle};

bool swap_state(ReconcileScanState from, ReconcileScanState to, ReconcileScanState& seen) noexcept {
    // On failure the exchange overwrites `seen` with the state it found, which request_cancel uses
    // to tell a repeated cancel from one that came too late.
    seen = from;
    return RECONCILE_SCAN_STATE.compare_exchange_strong(seen, to);
}

}  // namespace

ReconcileScanState scan_state() noexcept { return RECONCILE_SCAN_STATE.load(); }

bool request_cancel() noexcept {
    ReconcileScanState seen{};
    if (swap_state(ReconcileScanState::Running, ReconcileScanState::CancelRequested, seen)) return true;
    return seen == ReconcileScanState::CancelRequested;
}

void request_scan_cancel() noexcept { (void)request_cancel(); }

bool try_enter_scan() noexcept {
    ReconcileScanState seen{};
    return swap_state(ReconcileScanState::Idle, ReconcileScanState::Running, seen);
}

bool try_begin_commit() noexcept {
    ReconcileScanState seen{};
    return swap_state(ReconcileScanState::Running, ReconcileScanState::Committing, seen);
}

ScanRun::~ScanRun() {
    // A moved-from run no longer holds, so handing it on does not free the state early.
    if (held_) RECONCILE_SCAN_STATE.exchange(ReconcileScanState::Idle);
}

std::optional<ScanRun> enter_scan() noexcept {
    if (!try_enter_scan()) return std::nullopt;
    return std::optional<ScanRun>(std::in_place);
}

}  // namespace larkspin::remote_library::reconciliation

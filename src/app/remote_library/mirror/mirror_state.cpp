/*
 * Guards one atomic state so that a single MirrorHold owns the copy at a time while other threads
 * can ask it to stop.
 */
#include "app/remote_library/mirror/mirror_state.hpp"

namespace larkspin::remote_library::mirror {

namespace {

// MIRROR_STATE: changed only by compare-and-set (start, cancel) and exchange (end).
std::atomic<MirrorState> CATALOGUE_COPY_STATE{MirrorState::Idle};

}  // namespace

bool request_cancel() noexcept {
    auto expected = MirrorState::Running;
    if (CATALOGUE_COPY_STATE.compare_exchange_strong(expected, MirrorState::Cancelling)) return true;
    // The failed exchange has put the actual state in expected, which separates Cancelling from
    // Idle.
    return expected == MirrorState::Cancelling;
}

bool cancel_requested() noexcept { return CATALOGUE_COPY_STATE.load() == MirrorState::Cancelling; }

MirrorHold::MirrorHold() noexcept {
    auto expected = MirrorState::Idle;
    held_ = CATALOGUE_COPY_STATE.compare_exchange_strong(expected, MirrorState::Running);
}

MirrorHold::~MirrorHold() {
    // A moved-from hold has held_ false and leaves the state alone.
    if (held_) CATALOGUE_COPY_STATE.exchange(MirrorState::Idle);
}

}  // namespace larkspin::remote_library::mirror

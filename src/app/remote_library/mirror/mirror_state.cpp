#include "app/remote_library/mirror/mirror_state.hpp"

namespace larkspin::remote_library::mirror {

namespace {

// MIRROR_STATE: changed only by compare-and-set (start, cancel) and exchange (end).
std::atomic<MirrorState> g_mirror_state{MirrorState::Idle};

}  // namespace

bool request_cancel() noexcept {
    auto expected = MirrorState::Running;
    if (g_mirror_state.compare_exchange_strong(expected, MirrorState::Cancelling)) return true;
    return expected == MirrorState::Cancelling;
}

bool cancel_requested() noexcept { return g_mirror_state.load() == MirrorState::Cancelling; }

MirrorHold::MirrorHold() noexcept {
    auto expected = MirrorState::Idle;
    held_ = g_mirror_state.compare_exchange_strong(expected, MirrorState::Running);
}

MirrorHold::~MirrorHold() {
    if (held_) g_mirror_state.exchange(MirrorState::Idle);
}

}  // namespace larkspin::remote_library::mirror

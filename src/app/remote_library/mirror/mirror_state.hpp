#pragma once
// The one process-wide state of the catalogue copy: at most one walk, or one
// clear of the mirror, runs at a time, whatever the profile. Any thread.
#include <atomic>
#include <cstdint>
#include <utility>

namespace larkspin::remote_library::mirror {

enum class MirrorState : std::uint8_t { Idle = 0, Running = 1, Cancelling = 2 };

// Running -> Cancelling; nothing in any other state. True when a walk was
// running or already cancelling (what the interface's cancel answers).
bool request_cancel() noexcept;

// Whether the holder was asked to stop (plain atomic read, for checkpoints).
bool cancel_requested() noexcept;

// The state taken from Idle to Running for the holder's lifetime; back to
// Idle when it ends, however it ends. `held()` is false when another holder
// had it, in which case nothing changed. A walk is held from its request on, so
// a cancel before a thread gets to it reaches it.
class MirrorHold {
public:
    MirrorHold() noexcept;
    MirrorHold(MirrorHold&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    ~MirrorHold();
    MirrorHold& operator=(MirrorHold&&) = delete;
    MirrorHold(const MirrorHold&) = delete;
    MirrorHold& operator=(const MirrorHold&) = delete;

    bool held() const noexcept { return held_; }

private:
    bool held_ = false;
};

}  // namespace larkspin::remote_library::mirror

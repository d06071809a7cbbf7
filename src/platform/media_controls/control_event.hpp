#pragma once
// What a press on the desktop's media controls asks of the player, and the seek
// arithmetic those presses share. The controls only report events; the
// application decides what each one does.
#include <cstdint>
#include <functional>

namespace larkspin::media_controls {

enum class ControlKind : std::uint8_t {
    Play,
    Pause,
    Toggle,
    Next,
    Previous,
    Stop,
    SeekStep,     // a fixed step in `forward`'s direction
    SeekBy,       // `amount_ms` in `forward`'s direction
    SetPosition,  // to `amount_ms` from the start
    SetVolume,    // to `volume`, within 0..1
    Raise,        // the player's window to the front
};

struct ControlEvent {
    ControlKind kind = ControlKind::Play;
    bool forward = true;
    std::uint64_t amount_ms = 0;
    double volume = 0.0;
    bool operator==(const ControlEvent&) const = default;
};

// Called on the media-controls thread for every press; must not wait.
using ControlHandler = std::function<void(const ControlEvent&)>;

inline constexpr std::uint64_t kSeekStepMs = 5000;

// Where a seek event lands from `position_ms`: a step or an amount backward stops
// at 0, forward saturates at the largest position; a set position is taken as
// given. Other events answer `position_ms`.
std::uint64_t seek_target(std::uint64_t position_ms, const ControlEvent& event) noexcept;

}  // namespace larkspin::media_controls

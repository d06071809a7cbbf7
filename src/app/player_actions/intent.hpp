#pragma once
// Taking and claiming a playback intent on the engine's shared counters. An action
// takes its intent before its first wait and claims it just before it moves the
// cursor or sends a load; the request asked for last holds the largest intent, so
// an older one that reaches its claim later gives way.
#include <cstdint>

#include "core/audio/playback_state.hpp"

namespace larkspin::player_actions {

// The counter plus one, in one atomic add.
std::uint64_t take_intent(audio::PlaybackState& state) noexcept;

// Raises the claimed intent to `intent`; false when a larger one was claimed
// meanwhile (the caller was overtaken). An equal intent claims.
bool claim_intent(audio::PlaybackState& state, std::uint64_t intent) noexcept;

}  // namespace larkspin::player_actions

#pragma once
// The engine's playback intents as these requests use them: a request draws its
// intent before its first wait and claims it, under the action lock, just before
// it changes what plays; a request whose intent is below the claimed one gives way.
#include <cstdint>

#include "core/audio/playback_state.hpp"

namespace larkspin::external_playback {

// The intent counter's previous value plus one.
std::uint64_t new_intent(audio::PlaybackState& state) noexcept;

// Raises the claimed intent to `intent` unless a larger one was claimed already;
// false when it was (the request has been overtaken).
bool claim_intent(audio::PlaybackState& state, std::uint64_t intent) noexcept;

// Whether a newer request claimed its intent after `intent` was claimed.
bool overtaken(const audio::PlaybackState& state, std::uint64_t intent) noexcept;

}  // namespace larkspin::external_playback

#pragma once
// The twelve sound-setting commands as the decoder thread stores them in the
// engine's block while nothing plays (during playback SetSpeed also rebases the
// clock; see control.hpp).
#include "core/audio/engine/command.hpp"
#include "core/audio/playback_state.hpp"

namespace larkspin::decoder {

// Stores the value of a settings command; false (and nothing changed) for any
// other command.
bool apply_setting(const audio::AudioCmd& cmd, audio::PlaybackState& shared);

// The settings commands other than SetSpeed, stored the same way at any time;
// false for SetSpeed and every other command.
bool apply_plain_setting(const audio::AudioCmd& cmd, audio::PlaybackState& shared);

}  // namespace larkspin::decoder

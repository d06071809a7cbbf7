#pragma once
// Filling the player's sound and output options (AudioSettings of
// state_records.hpp) for the settings pages: what the engine works with right
// now, plus the crossfade length and the keep-awake option as the active profile
// stores them.
#include "app/player/state_records.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::player {

// The engine fields are read one by one without a lock and the two rows between
// them, so a setter or a profile switch running at the same time may show in
// some fields only. Never fails: no profile, no row or an unreadable text give
// 0 for the crossfade and true for keep-awake. Blocking.
AudioSettings read_audio_settings(const AppState& state, const audio::AudioEngine& engine);

}  // namespace larkspin::player

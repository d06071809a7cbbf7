#pragma once
// The whole player state at once, as "player_get_state" answers it.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/player/state_records.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player {

// Reads the engine and the active profile's options and works out the track the
// player stands on: the loaded library track, else (while nothing is loaded) the
// saved resume point, whose position then stands in for an idle player's. Copies
// the stored album-order option into the engine on the way. Without an active
// profile it answers the engine alone. Fails only when the resume point cannot be
// read. Blocking (database reads).
tl::expected<PlayerStateSnapshot, AppError> snapshot(const framework::AppHandle& app, const AppState& state,
                                                     audio::AudioEngine& engine);

}  // namespace larkspin::player

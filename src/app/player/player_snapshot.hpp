#pragma once
// The whole player state at once, as "player_get_state" answers it.
#include <functional>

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

namespace larkspin::db {
class Pool;
}

namespace larkspin::player {

// Loads the stored player and sound settings of the profile behind the pool
// into the engine.
using RestoreSettings = std::function<void(db::Pool& profile_pool, audio::AudioEngine& engine)>;

// Reads the engine and the active profile's options and works out the track the
// player stands on: the loaded library track, else (while nothing is loaded) the
// saved resume point, whose position then stands in for an idle player's. On the
// way it loads the stored settings into the engine again (`restore`, when given),
// so a value stored but not applied takes effect now, and copies the stored
// album-order option. Without an active profile it answers the engine alone.
// Fails only when the resume point cannot be read. Blocking (database reads).
tl::expected<PlayerStateSnapshot, AppError> player_state(const framework::AppHandle& app, const AppState& state,
                                                         audio::AudioEngine& engine,
                                                         const RestoreSettings& restore = {});

}  // namespace larkspin::player

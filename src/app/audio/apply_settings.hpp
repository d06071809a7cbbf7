#pragma once
// Puts a profile's stored sound settings into the engine: the start-up load and
// the profile switch both end here. Reads the database only; sends nothing to the
// decoder thread (the values go straight into the shared playback state).
namespace larkspin::db {
class Pool;
}
namespace larkspin::preferences {
struct PlayerSettings;
}
namespace larkspin::audio {
class AudioEngine;

// Stores every value of `s` into the engine, and hands the keep-awake switch to
// the power service. Values land one by one without a common lock, so a reader
// may briefly see a mixture of old and new.
void apply_values(const preferences::PlayerSettings& s, audio::AudioEngine& engine);

}  // namespace larkspin::audio

namespace larkspin::settings {

// Reads the profile's settings (defaults for whatever is missing or unusable) and
// applies them. Never fails. Blocking.
void apply_player_settings(db::Pool& profile_pool, audio::AudioEngine& engine);

}  // namespace larkspin::settings

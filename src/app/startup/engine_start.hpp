#pragma once
// The audio engine's part of the setup step: build the engine, load the active
// profile's sound settings into it, then make it reachable (managed state for the
// commands, the playback position for the resume point). Main thread, once.
#include <memory>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::audio {
class AudioEngine;
struct OutputChoice;
}  // namespace larkspin::startup
namespace larkspin::startup {

// Reads the active profile's output choice: "audio.output_device" (an empty text
// counts as missing) and "audio.exclusive_output", else the older
// "audio.wasapi_exclusive" ("true" or "1" is on). No profile: the system default,
// shared. Blocking.
audio::OutputChoice read_output_choice(AppState& state);

// Builds and starts the engine. It lives here, not on `AudioEngine`, because the
// engine is core code and may not reach the sound-server back ends. It also opens
// the output on the stored choice, registers the output slot and its
// rebuilds, and follows the system default device. Never fails. Without an active profile the engine keeps its built-in values.
std::shared_ptr<audio::AudioEngine> start_engine(const framework::AppHandle& app, const std::shared_ptr<AppState>& state);

// Reads and applies the active profile's sound settings; nothing (and no log line)
// without an active profile. Blocking.
void load_startup_settings(AppState& state, audio::AudioEngine& engine);

}  // namespace larkspin::startup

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

// Never fails. Without an active profile the engine keeps its built-in values.
std::shared_ptr<AudioEngine> start_engine(const framework::AppHandle& app, const std::shared_ptr<AppState>& state);

// Reads and applies the active profile's sound settings; nothing (and no log line)
// without an active profile. Blocking.
void load_startup_settings(AppState& state, AudioEngine& engine);

}  // namespace larkspin::audio

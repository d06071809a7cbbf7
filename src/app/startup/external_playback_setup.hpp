#pragma once
// Start-up of playing files from outside the library: the detached play queues,
// the one counter of synthetic track ids, the services the file session needs,
// and the batch of files handed over by launches of the program.
#include <memory>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::external_playback {
class SyntheticTrackIds;
}
namespace larkspin::player_actions {
struct DetachedQueue;
}

namespace larkspin::startup {

// The process's one counter of track ids for audio without a library row, shared
// by everything that loads such audio (outside files, radio, episodes): the
// registered instance, registered here by whoever asks first. Main thread,
// during the setup step.
std::shared_ptr<external_playback::SyntheticTrackIds> shared_synthetic_track_ids(const framework::AppHandle& app);

// Before the engine starts: registers the detached play queues and the hooks the
// play analytics take at their start, so that a track's natural end advances the
// external-files queue while it is active. Main thread, once.
void install_detached_queues(const framework::AppHandle& app);

// After the engine is registered: registers the external playback services (the
// commands' `services`) and the batch of opened files that launches hand to.
// Main thread, once.
void install_external_playback(const std::shared_ptr<framework::AppHandle>& app,
                               const std::shared_ptr<AppState>& state);

// The external-files queue as the player actions step it (next, previous); a
// queue that is never active when install_external_playback has not run.
player_actions::DetachedQueue external_files_for_player_actions(const framework::AppHandle& app);

}  // namespace larkspin::startup

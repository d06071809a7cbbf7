#pragma once
// What runs when something asks for a background enrichment pass ("enrichment_run",
// a rescan, an import of dropped files, the end of a pass asked to run again):
// it claims the engine (unless offline mode is on), runs the pass when the
// active profile has "enrichment.enabled" on and offline mode is still off, has
// the custom smart playlists refreshed when the library changed, and on its way
// out frees the engine or hands it to the follow-up pass asked for meanwhile,
// sends "enrichment:changed" when a pass ran and starts the follow-up.
#include "platform/framework/app_handle.hpp"

namespace larkspin::enrichment::engine {

// The whole task on the calling thread. Blocking.
void pass_task(const framework::AppHandle& app);

// pass_task with the engine claimed here, on the calling thread, and the rest
// on the runtime's blocking pool; returns at once. Without a runtime nothing
// runs.
void spawn_pass(const framework::AppHandle& app);

}  // namespace larkspin::enrichment::engine

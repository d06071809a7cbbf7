#pragma once
// What runs when something asks for a background enrichment pass ("enrichment_run",
// a rescan, an import of dropped files, the end of a pass asked to run again):
// with an active profile whose "enrichment.enabled" is on and offline mode off,
// it claims the engine, runs the pass, has the custom smart playlists refreshed
// when the library changed, and on its way out frees the engine, sends
// "enrichment:changed" and starts the follow-up pass asked for meanwhile.
#include "platform/framework/app_handle.hpp"

namespace larkspin::enrichment::engine {

// The whole task on the calling thread. Blocking.
void pass_task(const framework::AppHandle& app);

// pass_task on the runtime's blocking pool; returns at once. Without a runtime
// nothing runs.
void spawn_pass(const framework::AppHandle& app);

}  // namespace larkspin::enrichment::engine

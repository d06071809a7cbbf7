#pragma once
// The bodies of the planner's background tasks. A revision prepares the next
// track again once the decoder has asked for one (its prefetch flag is set), so
// that a change of what comes next (repeat or shuffle mode, queue edits) never
// leaves it a stale one; before that it does nothing, since the decoder asks by
// itself. Blocking: they take the engine's action lock and read the database,
// so they run on the blocking pool.
#include "platform/framework/app_handle.hpp"

namespace larkspin::next_track {

// Tops the queue up (auto-play) and prepares the next track under the action
// lock. Ends quietly without an engine, a profile, or the decoder's request.
void revise(const framework::AppHandle& app);

// Starts a pre-read of the next entry into the network cache when it is an
// uncached network file. With no network source configured there is none.
void prefetch_network_next(const framework::AppHandle& app);

}  // namespace larkspin::next_track

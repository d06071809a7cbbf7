#pragma once
// Copies the next track of the queue into the network file cache ahead of time,
// on one "ls-net-prewarm" thread per asked track; asking for another track stops
// the previous copy before its next chunk.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/netlib/backend.hpp"

namespace larkspin::netlib::media {

inline constexpr const char* kPrewarmThreadName = "ls-net-prewarm";
inline constexpr std::uint64_t kPrewarmChunk = 1'048'576;

// Starts the copy of `uri` unless the very same copy is running. `on_cached`
// runs on the prewarm thread once the track is in the cache (copied now or found
// fresh), so the next-track planner can look again.
void start_prewarm(const std::string& uri, std::function<void()> on_cached);

// Stops the running copy, if any (the registry is being reset for a profile).
void cancel_prewarm();

// The body of one copy: true when the track is in the cache at the end, false
// when it was not cached (offline, source unusable, too large, no writer,
// stopped), or the failure.
NetResult<bool> prewarm_one(const std::string& uri, const std::atomic<bool>& stop);

}  // namespace larkspin::netlib::media

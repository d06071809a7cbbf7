#pragma once
// The library's play: "player_play_tracks", and the other requests that end in
// a library queue (files handed in from outside that all turn out to be library
// tracks). The queue is replaced by the tracks, the one at the start index
// starts, and a newer selection wins at each checkpoint: the call then gives way
// quietly and leaves the queue to it. A library file gone from the disk still
// plays when the lookup names a server copy standing in for it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::play {

struct PlayTracksCall {
    std::string source_type;
    std::optional<std::int64_t> source_id;
    std::vector<std::int64_t> track_ids;
    std::uint64_t start_index = 0;
    std::optional<bool> album_ordered;
    // The caller's playback intent, taken before its first wait.
    std::uint64_t intent = 0;
    // Drops the entries queued by hand instead of keeping them behind the start.
    bool discard_hand_queued = false;
};

// The stream address of the server copy that stands in for a library track
// whose file is not on the disk; none plays the stored path as it is. Blocking.
using ServerCopyLookup =
    std::function<std::optional<std::string>(db::Pool& pool, std::int64_t track_id, std::int64_t profile_id)>;

// Replaces the library queue with the tracks and starts the one at the start
// index, giving way quietly (success) to any newer selection. Takes the engine's
// action lock itself: call it without holding it. An empty lookup never plays a
// server copy. Blocking.
tl::expected<void, AppError> play_tracks(const framework::AppHandle& app, const AppState& state,
                                         audio::AudioEngine& engine, const PlayTracksCall& call,
                                         const ServerCopyLookup& server_copy);

}  // namespace larkspin::play

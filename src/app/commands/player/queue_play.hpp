#pragma once
// The library play behind "player_play_tracks", for the other requests that end
// in a library queue (files handed in from outside that all turn out to be
// library tracks).
#include <cstdint>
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
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::commands {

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

// Replaces the library queue with the tracks and starts the one at the start
// index, giving way quietly (success) to any newer selection. Takes the engine's
// action lock itself: call it without holding it. Blocking.
tl::expected<void, AppError> play_tracks(const framework::AppHandle& app, const AppState& state,
                                         audio::AudioEngine& engine, const PlayTracksCall& call,
                                         std::optional<std::int64_t> expected_profile);

}  // namespace larkspin::commands

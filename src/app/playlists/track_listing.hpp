#pragma once
// A playlist's available tracks in playlist order, as the track page every track
// list answers. Blocking (SQLite, thumbnail probes): run on the blocking pool.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tracks/track_page.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::playlists {

// An unknown playlist answers an empty page, not an error.
tl::expected<library::TrackPage, AppError> list_playlist_tracks(const AppState& state, std::int64_t playlist_id);

}  // namespace larkspin::playlists

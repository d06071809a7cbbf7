#pragma once
// Moving the surplus copies of duplicate groups to the trash and their tracks out
// of the library.
#include <memory>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/duplicates/records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::audio {
struct PlaybackState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::duplicates {

// Looks every track up first (a failure ends the call before anything changes),
// then checks and trashes the files one by one on a thread named "trash", then
// removes each trashed file's row in its own short write transaction. Refusals
// and rows that could not be removed are reported per track, in order. When
// anything was trashed, the touched playlists are announced and
// "library:rescanned" is sent. Blocking.
tl::expected<TrashResult, AppError> move_tracks_to_trash(const AppState& state, const framework::AppHandle* app,
                                                         std::shared_ptr<const audio::PlaybackState> playback,
                                                         const std::vector<TrashGroup>& groups);

}  // namespace larkspin::library::duplicates

#pragma once
// Playlists that lose entries when tracks are removed from the library: they are
// stamped inside the removing transaction and announced after its commit.
#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/repository/placeholders.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library {

// The library commands send "library:rescanned" with a null payload and
// "playlist:changed" with the playlist id.
using watcher::kLibraryRescannedEvent;
using playlist_import::kPlaylistChangedEvent;

inline constexpr std::string_view kPlaylistsOfFolderTracks =
    "SELECT DISTINCT pt.playlist_id FROM playlist_track pt JOIN track t ON t.id = pt.track_id WHERE t.folder_id = ?";
inline constexpr std::string_view kPlaylistsOfLibraryTracks =
    "SELECT DISTINCT pt.playlist_id FROM playlist_track pt JOIN track t ON t.id = pt.track_id WHERE t.library_id = ?";
inline constexpr std::string_view kPlaylistsOfTrack =
    "SELECT DISTINCT playlist_id FROM playlist_track WHERE track_id = ?";

// Runs `statement` (one of the three above) with `id` on the open transaction
// and sets `updated_at` of every playlist it yields, before the tracks go (the
// join cannot find them afterwards). Answers the ids in the database's order.
tl::expected<std::vector<std::int64_t>, AppError> touch_playlists_of_deleted_tracks(db::SqliteConnection& tx,
                                                                                    std::string_view statement,
                                                                                    std::int64_t id);

// Sends "playlist:changed" once per id, in order; nothing for an empty list.
// Never fails.
void announce_playlists_changed(const framework::AppHandle* app, const std::vector<std::int64_t>& playlist_ids);

}  // namespace larkspin::library

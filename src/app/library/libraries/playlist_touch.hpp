#pragma once
// Playlists that lose entries when tracks are removed from the library: they are
// stamped inside the removing transaction, and after its commit their automatic
// covers are rebuilt and they are announced.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/repository/placeholders.hpp"

namespace larkspin::db {
class Pool;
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

// How a removal reaches the covers of the playlists that lost tracks, registered
// once in the application's managed state by the playlists (which sit above the
// library). Without it, or without an application, the covers stay as they are.
struct PlaylistCoverHook {
    // Rebuilds the automatic covers of the ids, in order, while `pool` is still the
    // active profile's; blocking, never fails its caller.
    std::function<void(const framework::AppHandle&, db::Pool&, const std::vector<std::int64_t>&)> refresh_covers;
};

// For a non-empty list: rebuilds the playlists' automatic covers (awaited), then
// sends "playlist:changed" once per id, in order, so an interface that reloads on
// the event sees the new cover. Nothing at all for an empty list. Never fails.
void announce_playlists_changed(const framework::AppHandle* app, db::Pool& pool,
                                const std::vector<std::int64_t>& playlist_ids);

}  // namespace larkspin::library

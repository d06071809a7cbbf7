#pragma once
// Creating, editing, deleting, reading and listing the active profile's
// playlists. Plain and smart playlists are treated alike here: a smart one can be
// renamed, recoloured or deleted like any other. Nothing here emits an event or
// touches a cover file. Blocking (SQLite, file metadata): run on the blocking pool.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/playlists/playlist_inputs.hpp"
#include "core/repository/playlists.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::playlists {

tl::expected<PlaylistRecord, AppError> create_playlist(const AppState& state, const CreatePlaylistInput& input);
tl::expected<void, AppError> update_playlist(const AppState& state, std::int64_t playlist_id,
                                             const UpdatePlaylistInput& input);
tl::expected<void, AppError> delete_playlist(const AppState& state, std::int64_t playlist_id);
tl::expected<PlaylistRecord, AppError> get_playlist(const AppState& state, std::int64_t playlist_id);
tl::expected<std::vector<PlaylistRecord>, AppError> list_playlists(const AppState& state);
// The plain playlists holding the track, in the database's order.
tl::expected<std::vector<std::int64_t>, AppError> list_playlists_containing_track(const AppState& state,
                                                                                 std::int64_t track_id);

}  // namespace larkspin::playlists

#pragma once
// Adding, removing and moving the tracks of a playlist. Each change is one write
// transaction that holds the database write lock from its first read, so a
// failure (an unknown track, a missing playlist) leaves the playlist exactly as
// it was. After the commit the automatic cover is rebuilt (its failure never
// fails the command). Tracks are never added to a smart playlist; removing and moving are
// allowed until it is next rebuilt. Blocking: run on the blocking pool.
#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::playlists {

tl::expected<void, AppError> add_track_to_playlist(const AppState& state, std::int64_t playlist_id,
                                                   std::int64_t track_id);
// Answers the number of tracks added; ids already in the playlist (or repeated in
// the list) are passed over.
tl::expected<std::uint32_t, AppError> add_tracks_to_playlist(const AppState& state, std::int64_t playlist_id,
                                                             const std::vector<std::int64_t>& track_ids);
// `source_type` is "folder", "album" or "artist", exactly.
tl::expected<std::uint32_t, AppError> add_source_to_playlist(const AppState& state, std::int64_t playlist_id,
                                                             std::string_view source_type, std::int64_t source_id);
// A track that is not in the playlist is no failure.
tl::expected<void, AppError> remove_track_from_playlist(const AppState& state, std::int64_t playlist_id,
                                                        std::int64_t track_id);
tl::expected<void, AppError> reorder_playlist_track(const AppState& state, std::int64_t playlist_id,
                                                    std::int64_t track_id, std::int64_t new_position);

}  // namespace larkspin::playlists

#pragma once
// The account's playlists, one playlist's entries and the saved queue as the
// projection holds them, each from one statement (a consistent moment), offline
// too. Entries whose track is not cached are listed with nulls, so a list keeps
// the server's length and order.
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/mirror/view_records.hpp"

namespace larkspin::db {
class SqliteConnection;
class SqliteStatement;
}  // namespace larkspin::db

namespace larkspin::remote_library::mirror {

// Most recently changed first, ties by name byte for byte.
tl::expected<std::vector<RemotePlaylistView>, AppError> list_playlists(db::SqliteConnection& conn);
namespace read {
// The playlist's entries by position; an unknown playlist gives none.
tl::expected<std::vector<RemoteSongView>, AppError> playlist_tracks(db::SqliteConnection& conn,
                                                                    std::string_view playlist_id);
}  // namespace read
// The saved queue's tracks by position.
tl::expected<std::vector<RemoteSongView>, AppError> queue_tracks(db::SqliteConnection& conn);

// Every row of a track-line statement (columns "track_remote_id", "title",
// "artist", "artist_id", "album", "album_id", "duration_ms", "artwork_hash",
// "starred"); the first row that does not read fails the whole list.
tl::expected<std::vector<RemoteSongView>, AppError> read_track_rows(db::SqliteStatement& stmt);

}  // namespace larkspin::remote_library::mirror

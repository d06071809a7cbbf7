#pragma once
// The projection of the account's user data and the cache of server tracks: the
// rules every writer of those tables follows. Writers run on the caller's
// connection or open transaction and never begin, commit or roll back.
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/sync_records.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote::projection {

// Inserts or refreshes the song's `remote_track` row. A sparser sighting never
// erases what a richer one stored; the duration never shrinks.
tl::expected<void, AppError> cache_song(db::SqliteConnection& executor, const SongItem& song);

// Distinct track ids that mirrored playlists, the queue or shares reference and
// that `remote_track` does not hold, in no particular order.
tl::expected<std::vector<std::string>, AppError> dangling_track_ids(db::SqliteConnection& executor);

tl::expected<void, AppError> delete_favorite(db::SqliteConnection& executor, std::string_view entity_type,
                                             std::string_view entity_id);
// Replaces a share's track list with `track_ids`, positions from 0.
tl::expected<void, AppError> replace_share_tracks(db::SqliteConnection& executor, std::string_view share_id,
                                                  const std::vector<std::string>& track_ids);

// A playlist or share created here, once the server has named it: the row moves
// to the server's id with its track list (a share keeps its own link unless the
// server sent one, already sealed), and the placeholder goes.
tl::expected<void, AppError> rekey_playlist(db::SqliteConnection& executor, std::string_view local_id,
                                            std::string_view server_id);
tl::expected<void, AppError> rekey_share(db::SqliteConnection& executor, std::string_view local_id,
                                         std::string_view server_id, const std::optional<std::string>& server_url);

}  // namespace larkspin::remote::projection

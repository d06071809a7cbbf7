#pragma once
// The writers and readers of the catalogue mirror's tables (remote_library,
// remote_artist, remote_album, and remote_track's in_catalogue). Writers taking
// a connection run inside the caller's transaction; those taking the pool
// open, and commit, a transaction of their own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/mirror/catalogue_records.hpp"
#include "app/remote_library/mirror/walk_choice.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::remote_library::mirror {

// "UPDATE remote_track SET in_catalogue = 1 WHERE remote_id = ?".
tl::expected<void, AppError> mark_in_catalogue(db::SqliteConnection& executor, std::string_view track_id);

// Unmarks the track, then deletes its row unless user data (a playlist, the
// queue, the history, a share, a track favourite or rating) refers to it.
// The number of rows deleted (0 or 1).
tl::expected<std::int64_t, AppError> take_out_of_catalogue(db::SqliteConnection& executor,
                                                           std::string_view track_id);

// Upserts the listed libraries (keeping their stamps and feed positions) and
// deletes the stored ones not listed, in one transaction. An empty list
// changes nothing.
tl::expected<void, AppError> store_libraries(db::Pool& pool, const std::vector<LibraryAccessDto>& libraries);

// One artist page in one transaction, each row listed at `now_ms`.
tl::expected<void, AppError> store_artist_page(db::Pool& pool, const std::vector<ArtistListItem>& page,
                                               std::int64_t now_ms);
// Deletes every stored artist that `listed` lacks, in one transaction.
tl::expected<void, AppError> delete_unlisted_artists(db::Pool& pool, const IdSet& listed);

// The `remote_id` of every row `sql` gives, read by column name.
tl::expected<IdSet, AppError> read_id_set(db::Pool& pool, std::string_view sql);

// The stored albums with their counts and whether they were walked.
tl::expected<StoredAlbums, AppError> read_stored_albums(db::Pool& pool);
// One album page in one transaction; a changed song count clears the album's
// stamp in the statement that records it.
tl::expected<void, AppError> store_album_page(db::Pool& pool, const std::vector<AlbumListItem>& page);
// The album's songs cached and marked, and the album stamped at `now_ms`,
// inside the caller's transaction, which holds nothing else: a stamped album
// holds every track of the answer that stamped it.
tl::expected<void, AppError> write_album_songs(db::SqliteConnection& tx, std::string_view album_id,
                                               const std::vector<remote::SongItem>& songs, std::int64_t now_ms);

}  // namespace larkspin::remote_library::mirror

/*
 * Holds the SQL of the catalogue tables and runs it for the passes of a walk. Listings are
 * upserted by remote_id, and rows that dropped out are found by comparing the stored ids with a
 * set of listed ones. For albums, mirrored_at links three functions: store_album_page clears it
 * when the song count changes, write_album_songs sets it once the songs are stored, and
 * read_stored_albums reports whether it is set. Functions that open their own transaction return
 * on the first error without reaching the commit.
 */
#include "app/remote_library/mirror/mirror_rows.hpp"

#include <iterator>

#include "app/remote/projection_exec.hpp"
#include "app/remote/projection_store.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/text/name_match.hpp"

namespace larkspin::remote_library::mirror {

namespace {

using remote::projection::run_statement;

constexpr std::string_view kMarkInCatalogue = "UPDATE remote_track SET in_catalogue = 1 WHERE remote_id = ?";
constexpr std::string_view kUnmarkInCatalogue = "UPDATE remote_track SET in_catalogue = 0 WHERE remote_id = ?";
// Each subquery guards one kind of user data. The entity_type filters matter because favourites
// and ratings share their tables with other kinds of entity: an album favourite with the same id
// does not keep a track. In SQL a NULL among the values of a NOT IN makes the test NULL, which
// would keep the row.
constexpr std::string_view kDeleteUnreferencedTrack =
    "DELETE FROM remote_track WHERE remote_id = ? AND remote_id NOT IN (SELECT track_remote_id FROM "
    "remote_playlist_track)\n"
    "  AND remote_id NOT IN (SELECT track_remote_id FROM remote_queue_track)\n"
    "  AND remote_id NOT IN (SELECT track_remote_id FROM remote_history)\n"
    "  AND remote_id NOT IN (SELECT track_remote_id FROM remote_share_track)\n"
    "  AND remote_id NOT IN (SELECT entity_id FROM remote_favorite WHERE entity_type = 'track')\n"
    "  AND remote_id NOT IN (SELECT entity_id FROM remote_rating WHERE entity_type = 'track')";

// An upsert rather than a REPLACE, which would delete the old row and with it the columns not
// named here, such as mirrored_at.
constexpr std::string_view kUpsertLibrary =
    "INSERT INTO remote_library (remote_id, name) VALUES (?, ?)\n"
    "  ON CONFLICT(remote_id) DO UPDATE SET name = excluded.name";
constexpr std::string_view kStoredLibraries = "SELECT remote_id FROM remote_library";
constexpr std::string_view kDeleteLibrary = "DELETE FROM remote_library WHERE remote_id = ?";

// Each listing renews mirrored_at here, unlike the album upsert, where the column tells whether
// the songs were stored.
constexpr std::string_view kUpsertArtist =
    "INSERT INTO remote_artist (remote_id, library_id, name, artwork_hash, sort_name, sort_key, mirrored_at)\n"
    "  VALUES (?, ?, ?, ?, ?, ?, ?)\n"
    "  ON CONFLICT(remote_id) DO UPDATE SET library_id = excluded.library_id, name = excluded.name,\n"
    "    artwork_hash = excluded.artwork_hash, sort_name = excluded.sort_name, sort_key = excluded.sort_key,\n"
    "    mirrored_at = excluded.mirrored_at";
constexpr std::string_view kStoredArtists = "SELECT remote_id FROM remote_artist";
constexpr std::string_view kDeleteArtist = "DELETE FROM remote_artist WHERE remote_id = ?";

constexpr std::string_view kStoredAlbums = "SELECT remote_id, song_count, mirrored_at FROM remote_album";
// In the CASE, remote_album.song_count is still the old value, although the same UPDATE assigns
// the new one, because the right-hand sides are evaluated before any assignment. A stamped album
// stored with 12 songs keeps its stamp when listed with 12 and loses it when listed with 13. The
// insert part does not name mirrored_at.
constexpr std::string_view kUpsertAlbum =
    "INSERT INTO remote_album (remote_id, library_id, title, artist, artist_id, artwork_hash, year,\n"
    "    is_compilation, sort_name, sort_title, sort_artist, song_count, duration_ms, created_at)\n"
    "  VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "  ON CONFLICT(remote_id) DO UPDATE SET library_id = excluded.library_id, title = excluded.title,\n"
    "    artist = excluded.artist, artist_id = excluded.artist_id, artwork_hash = excluded.artwork_hash,\n"
    "    year = excluded.year, is_compilation = excluded.is_compilation, sort_name = excluded.sort_name,\n"
    "    sort_title = excluded.sort_title, sort_artist = excluded.sort_artist,\n"
    "    song_count = excluded.song_count, duration_ms = excluded.duration_ms,\n"
    "    created_at = excluded.created_at,\n"
    "    mirrored_at = CASE WHEN excluded.song_count = remote_album.song_count\n"
    "      THEN remote_album.mirrored_at ELSE NULL END";
constexpr std::string_view kStampAlbum = "UPDATE remote_album SET mirrored_at = ? WHERE remote_id = ?";

// The stored rows the passes compare with the listings, read by column name: a
// value of another type fails the pass instead of reading as an empty id or a
// count of 0, which would delete a listed row or fetch an album again, or as
// the text its bytes spell, which the sweep would take for a held track.
struct StoredIdRow {
    std::string remote_id;
};
// A statement given to read_ids or read_id_set has to call its column remote_id, since this is the
// name looked up.
constexpr auto describe(wire::Tag<StoredIdRow>) {
    return wire::record<StoredIdRow>("StoredIdRow", wire::field("remote_id", &StoredIdRow::remote_id));
}
struct StoredAlbumRow {
    std::string remote_id;
    std::int64_t song_count = 0;
    // NULL means that the album has no stamp.
    std::optional<std::int64_t> mirrored_at;
};
constexpr auto describe(wire::Tag<StoredAlbumRow>) {
    using R = StoredAlbumRow;
    return wire::record<R>("StoredAlbumRow", wire::field("remote_id", &R::remote_id),
                           wire::field("song_count", &R::song_count), wire::field("mirrored_at", &R::mirrored_at));
}

// Gives the pool-taking writers an open transaction with the database error already turned into an
// AppError. The caller has to reach commit_tx for its writes to stay.
tl::expected<db::Transaction, AppError> begin_on(db::Pool& pool) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    return std::move(*tx);
}

tl::expected<void, AppError> commit_tx(db::Transaction& tx) {
    if (auto done = tx.commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<std::vector<std::string>, AppError> read_ids(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.bound(sql);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<StoredIdRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    std::vector<std::string> ids;
    ids.reserve(rows->size());
    for (auto& row : *rows) ids.push_back(std::move(row.remote_id));
    return ids;
}

// Turns a negative number from a listing into 0 and leaves others alone: -5 gives 0, 7 gives 7.
std::int64_t not_negative(std::int64_t n) { return n < 0 ? 0 : n; }

// Deletes the ids `read_sql` gives that `keep` lacks, inside `tx`.
tl::expected<void, AppError> delete_missing(db::SqliteConnection& tx, std::string_view read_sql,
                                            std::string_view delete_sql, const IdSet& keep) {
    // The ids are all read into a vector first, so no row is deleted while the SELECT is still
    // being stepped. An empty keep set deletes each stored row, so callers must pass a complete
    // one.
    auto stored = read_ids(tx, read_sql);
    if (!stored) return tl::unexpected(stored.error());
    for (const auto& id : *stored)
        if (!keep.contains(id))
            if (auto done = run_statement(tx, delete_sql, id); !done) return done;
    return {};
}

}  // namespace

// An id with no row matches nothing, so callers store the track first.
tl::expected<void, AppError> mark_in_catalogue(db::SqliteConnection& executor, std::string_view track_id) {
    return run_statement(executor, kMarkInCatalogue, track_id);
}

tl::expected<std::int64_t, AppError> take_out_of_catalogue(db::SqliteConnection& executor,
                                                           std::string_view track_id) {
    // The mark goes first and regardless of the delete, so a row kept for user data still leaves
    // the catalogue.
    if (auto done = run_statement(executor, kUnmarkInCatalogue, track_id); !done) return tl::unexpected(done.error());
    if (auto done = run_statement(executor, kDeleteUnreferencedTrack, track_id); !done)
        return tl::unexpected(done.error());
    // The count belongs to the last statement run, so nothing may come between the delete and this
    // line; the unmarking would otherwise be what is counted.
    return executor.changes();
}

tl::expected<void, AppError> store_libraries(db::Pool& pool, const std::vector<LibraryAccessDto>& libraries) {
    // Without this return the deletion below would compare against an empty set and remove each
    // stored library.
    if (libraries.empty()) return {};
    auto tx = begin_on(pool);
    if (!tx) return tl::unexpected(tx.error());
    IdSet listed;
    for (const auto& library : libraries) {
        if (auto done = run_statement(**tx, kUpsertLibrary, library.id, library.name); !done) return done;
        listed.insert(library.id);
    }
    // Runs after the loop, when the set holds each listed id, and in the same transaction, so
    // readers do not see the new libraries beside the dropped ones.
    if (auto done = delete_missing(**tx, kStoredLibraries, kDeleteLibrary, listed); !done) return done;
    return commit_tx(*tx);
}

tl::expected<void, AppError> store_artist_page(db::Pool& pool, const std::vector<ArtistListItem>& page,
                                               std::int64_t now_ms) {
    auto tx = begin_on(pool);
    if (!tx) return tl::unexpected(tx.error());
    for (const auto& artist : page) {
        // The key comes from the sort name when the artist has one, otherwise from the name. Only
        // a missing sort name falls back; one that is present but empty is used as it is.
        const std::string sort_key = name_match::normalize_name(artist.sort_name ? *artist.sort_name : artist.name);
        if (auto done = run_statement(**tx, kUpsertArtist, artist.id, artist.library_id, artist.name,
                                      artist.artwork_hash, artist.sort_name, sort_key, now_ms);
            !done)
            return done;
    }
    return commit_tx(*tx);
}

// The set must cover the whole artist listing, not one page: an artist from a page left out of it
// is deleted.
tl::expected<void, AppError> delete_unlisted_artists(db::Pool& pool, const IdSet& listed) {
    auto tx = begin_on(pool);
    if (!tx) return tl::unexpected(tx.error());
    if (auto done = delete_missing(**tx, kStoredArtists, kDeleteArtist, listed); !done) return done;
    return commit_tx(*tx);
}

tl::expected<IdSet, AppError> read_id_set(db::Pool& pool, std::string_view sql) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto ids = read_ids(**conn, sql);
    if (!ids) return tl::unexpected(ids.error());
    // The strings are moved out of the vector rather than copied, and duplicate ids collapse into
    // one.
    return IdSet(std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
}

tl::expected<StoredAlbums, AppError> read_stored_albums(db::Pool& pool) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto stmt = (*conn)->bound(kStoredAlbums);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<StoredAlbumRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    StoredAlbums stored;
    // Only the presence of the stamp is passed on, not its time: a row with 12 songs and a NULL
    // mirrored_at becomes 12 and false.
    for (auto& row : *rows)
        stored[std::move(row.remote_id)] = StoredAlbum{row.song_count, row.mirrored_at.has_value()};
    return stored;
}

tl::expected<void, AppError> store_album_page(db::Pool& pool, const std::vector<AlbumListItem>& page) {
    auto tx = begin_on(pool);
    if (!tx) return tl::unexpected(tx.error());
    for (const auto& album : page) {
        const std::string sort_title = name_match::normalize_name(album.sort_name ? *album.sort_name : album.title);
        // An album without an artist gets a NULL sort key rather than an empty text.
        const std::optional<std::string> sort_artist =
            album.artist ? std::optional<std::string>(name_match::normalize_name(*album.artist)) : std::nullopt;
        // Counts are clamped before they are bound, so the upsert compares clamped values with
        // each other: a listed count of -1 is stored as 0, and the same listing next time compares
        // 0 with 0 and keeps the stamp.
        if (auto done = run_statement(**tx, kUpsertAlbum, album.id, album.library_id, album.title, album.artist,
                                      album.artist_id, album.artwork_hash, album.year,
                                      std::int64_t{album.is_compilation ? 1 : 0}, album.sort_name, sort_title,
                                      sort_artist, not_negative(album.song_count), not_negative(album.duration_ms),
                                      album.created_at);
            !done)
            return done;
    }
    return commit_tx(*tx);
}

tl::expected<void, AppError> write_album_songs(db::SqliteConnection& tx, std::string_view album_id,
                                               const std::vector<remote::SongItem>& songs, std::int64_t now_ms) {
    for (const auto& song : songs) {
        // Caching comes before marking, because the mark only updates an existing row.
        if (auto done = remote::projection::cache_song(tx, song); !done) return done;
        if (auto done = mark_in_catalogue(tx, song.id); !done) return done;
    }
    // The stamp is last, so an error on any song returns before it is written. An empty song list
    // goes straight to the stamp.
    return run_statement(tx, kStampAlbum, now_ms, album_id);
}

}  // namespace larkspin::remote_library::mirror

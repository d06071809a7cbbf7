/*
 * Writes the cache of server tracks and the parts of the mirrored user data that need more than a
 * plain statement. The cache merges each sighting of a song into one row, with the merge rules in
 * the SQL and the binding code choosing NULL, 0 or an empty string to mean "not stated". Another
 * query finds referenced tracks the cache lacks. Re-keying moves a playlist or share from its
 * local id to the server's in several dependent statements, so it belongs in one transaction: a
 * failure halfway leaves the earlier steps for the caller to roll back.
 */
#include "app/remote/projection_store.hpp"

#include "core/base/clock.hpp"
#include "app/remote/projection_exec.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/text/name_match.hpp"

namespace larkspin::remote::projection {

namespace {

// One upsert for every sighting: present values win, absent ones never erase.
constexpr std::string_view kCacheSong =
    "INSERT INTO remote_track\n"
    "            (remote_id, title, artist, artist_id, album, album_id, duration_ms,\n"
    "             track_no, disc_no, year, genre, suffix, bitrate, size, artwork_hash,\n"
    "             library_id, full_hash, cached_at, sort_artist, sort_album,\n"
    "             has_clip, clip_format, clip_byte_size)\n"
    "         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "         ON CONFLICT(remote_id) DO UPDATE SET\n"
    "            title          = COALESCE(NULLIF(excluded.title, ''), title),\n"
    "            artist         = COALESCE(excluded.artist, artist),\n"
    "            artist_id      = COALESCE(excluded.artist_id, artist_id),\n"
    "            album          = COALESCE(excluded.album, album),\n"
    "            album_id       = COALESCE(excluded.album_id, album_id),\n"
    "            duration_ms    = MAX(excluded.duration_ms, duration_ms),\n"
    "            track_no       = COALESCE(excluded.track_no, track_no),\n"
    "            disc_no        = COALESCE(excluded.disc_no, disc_no),\n"
    "            year           = COALESCE(excluded.year, year),\n"
    "            genre          = COALESCE(excluded.genre, genre),\n"
    "            suffix         = COALESCE(excluded.suffix, suffix),\n"
    "            bitrate        = COALESCE(excluded.bitrate, bitrate),\n"
    "            size           = COALESCE(excluded.size, size),\n"
    "            artwork_hash   = COALESCE(excluded.artwork_hash, artwork_hash),\n"
    "            library_id     = COALESCE(excluded.library_id, library_id),\n"
    "            full_hash      = COALESCE(excluded.full_hash, full_hash),\n"
    "            cached_at      = excluded.cached_at,\n"
    "            sort_artist    = COALESCE(excluded.sort_artist, sort_artist),\n"
    "            sort_album     = COALESCE(excluded.sort_album, sort_album),\n"
    "            has_clip       = COALESCE(excluded.has_clip, has_clip),\n"
    "            clip_format    = CASE WHEN excluded.has_clip IS NULL THEN clip_format\n"
    "                                  ELSE excluded.clip_format END,\n"
    "            clip_byte_size = CASE WHEN excluded.has_clip IS NULL THEN clip_byte_size\n"
    "                                  ELSE excluded.clip_byte_size END";

// UNION, unlike UNION ALL, drops duplicates, so a track used by both a playlist and the queue
// comes back once. NOT IN matches nothing if its subquery yields a NULL, so the query depends on
// remote_id being filled in every cached row.
constexpr std::string_view kDanglingTrackIds =
    "SELECT track_remote_id FROM remote_playlist_track\n"
    "          WHERE track_remote_id NOT IN (SELECT remote_id FROM remote_track)\n"
    "         UNION\n"
    "         SELECT track_remote_id FROM remote_queue_track\n"
    "          WHERE track_remote_id NOT IN (SELECT remote_id FROM remote_track)\n"
    "         UNION\n"
    "         SELECT track_remote_id FROM remote_share_track\n"
    "          WHERE track_remote_id NOT IN (SELECT remote_id FROM remote_track)";

// One referenced id, read by column name: a stored value of another type fails
// the query instead of reading as an empty id.
struct DanglingTrackRow {
    std::string track_remote_id;
};
// The name given here has to equal the column name of the query's result, which comes from its
// first SELECT.
constexpr auto describe(wire::Tag<DanglingTrackRow>) {
    return wire::record<DanglingTrackRow>("DanglingTrackRow",
                                          wire::field("track_remote_id", &DanglingTrackRow::track_remote_id));
}

constexpr std::string_view kDeleteFavorite = "DELETE FROM remote_favorite WHERE entity_type = ? AND entity_id = ?";
constexpr std::string_view kInsertShareTrack =
    "INSERT INTO remote_share_track (share_remote_id, position, track_remote_id) VALUES (?, ?, ?)";

// Re-keying: the server's id may already hold a row (a journal change can name
// the playlist before the creation's answer arrives); the desktop's row, which
// carries the user's latest edits, takes its place.
constexpr std::string_view kCopyPlaylist =
    "INSERT INTO remote_playlist (remote_id, name, comment, is_public, created_at, updated_at)\n"
    "         SELECT ?, name, comment, is_public, created_at, updated_at\n"
    "           FROM remote_playlist WHERE remote_id = ?";
// The new id is bound first and the old one second, the same order as in the copy statements.
constexpr std::string_view kMovePlaylistTracks =
    "UPDATE remote_playlist_track SET playlist_remote_id = ? WHERE playlist_remote_id = ?";
// Takes one parameter more than the playlist copy: the server's link, between the new id and the
// old. When it is NULL, COALESCE keeps the link already in the row.
constexpr std::string_view kCopyShare =
    "INSERT INTO remote_share\n"
    "            (remote_id, description, expires_at, visit_count, url, created_at, updated_at)\n"
    "         SELECT ?, description, expires_at, visit_count, COALESCE(?, url), created_at, updated_at\n"
    "           FROM remote_share WHERE remote_id = ?";
constexpr std::string_view kMoveShareTracks =
    "UPDATE remote_share_track SET share_remote_id = ? WHERE share_remote_id = ?";

// No name gives no key, which the upsert reads as "keep the stored key". The key is derived from
// the same name in the same call, so name and key change together.
std::optional<std::string> sort_key(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    return name_match::normalize_name(*name);
}

// Maps the three states to 1, 0 and NULL. NULL makes the upsert keep the stored flag, format and
// size, while 0 records that the song is known to have no clip.
std::optional<std::int64_t> clip_flag(const SongClip& clip) {
    switch (clip.state) {
        case SongClip::State::Present: return 1;
        case SongClip::State::NoClip: return 0;
        case SongClip::State::Unstated: break;
    }
    return std::nullopt;
}

// Needs two different ids and an existing local row. With equal ids the first step would delete
// the row to be copied; with no local row the copy inserts nothing and the dropped server row is
// not replaced.
tl::expected<void, AppError> move_row(db::SqliteConnection& executor, std::string_view drop, std::string_view copy,
                                      std::string_view move_tracks, std::string_view local_id,
                                      std::string_view server_id) {
    // The copy has no conflict clause, so a row already under the server's id must go first or the
    // insert would fail on the key.
    if (auto done = run_statement(executor, drop, server_id); !done) return done;
    if (auto done = run_statement(executor, copy, server_id, local_id); !done) return done;
    // Runs between the copy and the last delete, so the moved tracks name a row that exists at
    // each step.
    if (auto done = run_statement(executor, move_tracks, server_id, local_id); !done) return done;
    return run_statement(executor, drop, local_id);
}

}  // namespace

// Values are bound by position, so their order must match the column list of kCacheSong. A missing
// title goes in as an empty string, which NULLIF turns into "keep the old title" when the row
// exists.
tl::expected<void, AppError> cache_song(db::SqliteConnection& executor, const SongItem& song) {
    // Unknown or negative durations become 0 and not NULL, because SQLite's two-argument MAX
    // returns NULL if either side is NULL. With 215000 stored, a sighting without a duration gives
    // MAX(0, 215000), so 215000 stays.
    const std::int64_t duration = song.duration_ms && *song.duration_ms > 0 ? *song.duration_ms : 0;
    const SongClip& clip = song.clip;
    // Format and size are bound just for a clip that is present. For a song stated to have none,
    // the flag 0 comes with two NULLs, and the upsert clears the old format and size.
    const bool present = clip.state == SongClip::State::Present;
    return run_statement(executor, kCacheSong, song.id, song.title.value_or(""), song.artist, song.artist_id, song.album,
               song.album_id, duration, song.track, song.disc, song.year, song.genre, song.suffix, song.bitrate,
               song.size, song.artwork_hash, song.library_id, song.full_hash, clock::now_ms(), sort_key(song.artist),
               sort_key(song.album), clip_flag(clip), present ? clip.format : std::nullopt,
               present ? clip.byte_size : std::nullopt);
}

tl::expected<std::vector<std::string>, AppError> dangling_track_ids(db::SqliteConnection& executor) {
    auto stmt = executor.bound(kDanglingTrackIds);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<DanglingTrackRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    std::vector<std::string> out;
    out.reserve(rows->size());
    for (auto& row : *rows) out.push_back(std::move(row.track_remote_id));
    return out;
}

// Removing a favorite that is not stored succeeds as well, so a repeated delete is no error.
tl::expected<void, AppError> delete_favorite(db::SqliteConnection& executor, std::string_view entity_type,
                                             std::string_view entity_id) {
    return run_statement(executor, kDeleteFavorite, entity_type, entity_id);
}

// Deleting before inserting keeps old entries from mixing with the new positions. An empty list
// leaves the share without tracks.
tl::expected<void, AppError> replace_share_tracks(db::SqliteConnection& executor, std::string_view share_id,
                                                  const std::vector<std::string>& track_ids) {
    if (auto done = run_statement(executor, kDeleteShareTrackList, share_id); !done) return done;
    std::int64_t position = 0;
    for (const auto& track : track_ids) {
        if (auto done = run_statement(executor, kInsertShareTrack, share_id, position++, track); !done) return done;
    }
    return {};
}

tl::expected<void, AppError> rekey_playlist(db::SqliteConnection& executor, std::string_view local_id,
                                            std::string_view server_id) {
    return move_row(executor, kDeletePlaylistRow, kCopyPlaylist, kMovePlaylistTracks, local_id, server_id);
}

// Follows the steps and preconditions of move_row, written out because the share's copy takes the
// extra link parameter. With no server_url the copied row keeps the local row's link.
tl::expected<void, AppError> rekey_share(db::SqliteConnection& executor, std::string_view local_id,
                                         std::string_view server_id, const std::optional<std::string>& server_url) {
    if (auto done = run_statement(executor, kDeleteShareRow, server_id); !done) return done;
    if (auto done = run_statement(executor, kCopyShare, server_id, server_url, local_id); !done) return done;
    if (auto done = run_statement(executor, kMoveShareTracks, server_id, local_id); !done) return done;
    return run_statement(executor, kDeleteShareRow, local_id);
}

}  // namespace larkspin::remote::projection

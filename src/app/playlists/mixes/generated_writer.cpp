/*
 * Stores generated playlists and finds them again by a marker, a piece of text searched for inside
 * the smart_rules column. write_generated_playlist looks the marker up and then inserts or updates
 * within one write transaction, so a regenerated mix keeps its playlist id. The lookup works only
 * while the rules JSON being stored contains the marker exactly as written. The remaining
 * functions delete by marker and find artwork files for a cover.
 */
#include "app/playlists/mixes/generated_writer.hpp"

#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/playlists/mixes/mix_query.hpp"
#include "core/base/clock.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::mixes {

namespace {

constexpr std::string_view kWriterLog = "larkspin::smart_playlists";

constexpr std::string_view kFindByMarker = "SELECT id FROM playlist WHERE is_smart = 1 AND smart_rules LIKE ? LIMIT 1";
// Unlike the lookup, this has no LIMIT and removes every smart playlist that matches.
constexpr std::string_view kDeleteByMarker = "DELETE FROM playlist WHERE is_smart = 1 AND smart_rules LIKE ?";
// Colour and icon are set only here; the update leaves them and created_at alone, so later changes
// to them survive a regeneration.
constexpr std::string_view kInsertPlaylist =
    "INSERT INTO playlist (name, description, color_id, icon_id, is_smart, smart_rules, cover_hash, position,"
    " created_at, updated_at) VALUES (?, ?, 'violet', 'sparkles', 1, ?, ?, ?, ?, ?)";
// Takes cover_hash before smart_rules, the reverse of the insert, so the two argument lists are
// not interchangeable.
constexpr std::string_view kUpdatePlaylist =
    "UPDATE playlist SET name = ?, description = ?, cover_hash = ?, smart_rules = ?, position = ?, updated_at = ?"
    " WHERE id = ?";
constexpr std::string_view kClearTracks = "DELETE FROM playlist_track WHERE playlist_id = ?";
// A track listed twice keeps one row and takes the later position: for 7, 8, 7 track 8 gets
// position 1 and track 7 ends at 2.
constexpr std::string_view kInsertTrack =
    "INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?)"
    " ON CONFLICT (playlist_id, track_id) DO UPDATE SET position = excluded.position";

std::string like_pattern(const std::string& marker) { return "%" + marker + "%"; }

// Works on a given connection so that the writer can search inside its own transaction. No match
// is an empty optional, not an error.
tl::expected<std::optional<std::int64_t>, DatabaseError> find_by_marker(db::SqliteConnection& conn,
                                                                        const std::string& marker) {
    std::optional<std::int64_t> id;
    auto done = for_each_row(conn, kFindByMarker, {like_pattern(marker)},
                             [&](db::SqliteStatement& row) { id = row.column_int64(0); });
    if (!done) return tl::unexpected(done.error());
    return id;
}

}  // namespace

// Must match the text to_json produces, including the absence of a space after the colon. Slot 2
// gives "slot":2 with the quotes around the key.
std::string daily_mix_marker(std::uint8_t slot) { return "\"slot\":" + std::to_string(slot); }

// Returns the id of the new or reused playlist. Any error returns before the commit, so the old
// track list is not replaced by a partial one.
tl::expected<std::int64_t, DatabaseError> write_generated_playlist(db::Pool& pool, const GeneratedPlaylist& playlist) {
    const std::int64_t now = clock::now_ms();
    // The transaction begins before the lookup, so the decision to insert or update rests on the
    // same state that is then changed.
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(tx.error());
    auto existing = find_by_marker(**tx, playlist.marker);
    if (!existing) return tl::unexpected(existing.error());
    std::int64_t id = 0;
    if (!*existing) {
        if (auto done = (*tx)->execute(kInsertPlaylist, playlist.name, playlist.description, playlist.rules_json,
                                       playlist.cover_hash, playlist.position, now, now);
            !done)
            return tl::unexpected(done.error());
        // Read before the tracks are inserted, because those inserts would change the last row id.
        id = (*tx)->last_insert_rowid();
    } else {
        id = **existing;
        if (auto done = (*tx)->execute(kUpdatePlaylist, playlist.name, playlist.description, playlist.cover_hash,
                                       playlist.rules_json, playlist.position, now, id);
            !done)
            return tl::unexpected(done.error());
        // The old tracks go first; otherwise those absent from the new list would remain.
        if (auto done = (*tx)->execute(kClearTracks, id); !done) return tl::unexpected(done.error());
    }
    std::int64_t position = 0;
    for (const auto track_id : playlist.track_ids) {
        auto stmt = (*tx)->bound(kInsertTrack, id, track_id, position++, now);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto ran = (*stmt)->run(); !ran) return tl::unexpected(ran.error());
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
    return id;
}

// Returns up to `limit` existing image files in the order of track_ids, preferring the album's
// artwork to the track's own. A failed query is logged and gives an empty list, since a cover is
// optional.
std::vector<std::filesystem::path> cover_artworks(db::Pool& pool, const std::vector<std::int64_t>& track_ids,
                                                  const ArtworkTarget& target, std::size_t limit) {
    std::vector<std::filesystem::path> paths;
    if (track_ids.empty()) return paths;
    const std::string sql =
        "SELECT t.id AS track_id, aw.hash AS hash, aw.format AS format FROM track t"
        " LEFT JOIN album al ON al.id = t.album_id"
        " LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)"
        " WHERE aw.hash IS NOT NULL AND t.id IN (" + db::question_marks(track_ids.size()) + ")";
    auto rows = pool.with_connection([&](db::SqliteConnection& conn) {
        return rows_by_name<CoverArtworkRow>(conn, sql, id_params(track_ids));
    });
    if (!rows) {
        log::warn(kWriterLog, "smart cover: artwork fallback query failed", {{"err", rows.error().message}});
        return {};
    }
    // The query promises no order, so rows are keyed by track and the caller's order is applied in
    // the loop below.
    std::map<std::int64_t, std::pair<std::string, std::string>> artwork_of;
    for (auto& row : *rows) artwork_of[row.track_id] = {std::move(row.hash), std::move(row.format)};
    for (const auto track_id : track_ids) {
        if (paths.size() >= limit) break;
        const auto found = artwork_of.find(track_id);
        if (found == artwork_of.end()) continue;
        auto file = target.profile_artwork_dir / (found->second.first + "." + found->second.second);
        std::error_code error;
        // Artwork whose file is gone does not count towards the limit; the search goes on with the
        // next track.
        if (std::filesystem::exists(file, error)) paths.push_back(std::move(file));
    }
    return paths;
}

// For callers outside a transaction; borrows a connection and runs the same lookup.
tl::expected<std::optional<std::int64_t>, DatabaseError> find_by_marker(db::Pool& pool, const std::string& marker) {
    return pool.with_connection([&](db::SqliteConnection& conn) { return find_by_marker(conn, marker); });
}

tl::expected<void, DatabaseError> delete_by_marker(db::Pool& pool, const std::string& marker) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(kDeleteByMarker, like_pattern(marker)); });
}

// A slot that has no playlist is not a failure, as the delete then matches no rows.
tl::expected<void, DatabaseError> delete_daily_mix_slot(db::Pool& pool, std::uint8_t slot) {
    return delete_by_marker(pool, daily_mix_marker(slot));
}

}  // namespace larkspin::mixes

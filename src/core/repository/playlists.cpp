/*
 * Reads playlists through the pool and edits them and their entries on a connection the caller
 * passes in. The edits are free functions that open no transaction, so a caller that needs several
 * statements to hold together, as in removing or moving a track, must supply one and roll it back
 * on error. Entry positions start at 0: adding takes the highest plus one, while removing and
 * moving shift the neighbouring entries first and then let the placeholder gaps follow. Entry
 * edits finish by stamping the playlist's updated_at.
 */
#include "core/repository/playlists.hpp"

#include <algorithm>

#include "core/repository/placeholders.hpp"
#include "core/repository/row_reader.hpp"
#include "core/db/single_value.hpp"

namespace larkspin {

using repository::lift;
using repository::Result;

namespace {

// A macro, so that both queries below can join it to their own ending as adjacent string literals.
// Only available tracks enter the count and the duration: with three entries, one of them
// unavailable, track_count is 2 although three rows hold positions. The LEFT JOIN keeps playlists
// without any available track, and COALESCE turns their missing sums into 0. cover_path is always
// NULL here.
#define LARKSPIN_PLAYLIST_QUERY                                                                                    \
    "\nSELECT p.id, p.name, p.description, p.color_id, p.color_mode, p.icon_id, p.is_smart, p.cover_hash,"     \
    " NULL AS cover_path, p.cover_is_auto, p.position, p.created_at, p.updated_at,"                                \
    " COALESCE(pc.track_count,       0) AS track_count,"                                                            \
    " COALESCE(pc.total_duration_ms, 0) AS total_duration_ms,"                                                      \
    " (SELECT COUNT(*) FROM playlist_placeholder ph WHERE ph.playlist_id = p.id) AS placeholder_count,"            \
    " p.smart_rules"                                                                                                \
    " FROM playlist p"                                                                                              \
    " LEFT JOIN (SELECT pt.playlist_id, COUNT(*) AS track_count, SUM(t.duration_ms) AS total_duration_ms"          \
    " FROM playlist_track pt JOIN track t ON t.id = pt.track_id"                                                    \
    " WHERE t.is_available = 1 GROUP BY pt.playlist_id) pc ON pc.playlist_id = p.id\n"

constexpr std::string_view kGet = LARKSPIN_PLAYLIST_QUERY " WHERE p.id = ?";
// Playlists that share a position, as those made by kCreate do at first, come with the latest
// updated first.
constexpr std::string_view kList = LARKSPIN_PLAYLIST_QUERY " ORDER BY p.position ASC, p.updated_at DESC";
#undef LARKSPIN_PLAYLIST_QUERY

// Smart playlists are left out; entries count whether or not the track is available.
constexpr std::string_view kContaining =
    "SELECT pt.playlist_id FROM playlist_track pt JOIN playlist p ON p.id = pt.playlist_id"
    " WHERE pt.track_id = ? AND p.is_smart = 0";
constexpr std::string_view kName = "SELECT name FROM playlist WHERE id = ?";
constexpr std::string_view kCreate =
    "INSERT INTO playlist (name, description, color_id, color_mode, icon_id, is_smart, position, created_at,"
    " updated_at) VALUES (?, ?, ?, ?, ?, 0, 0, ?, ?)";
constexpr std::string_view kLastPosition = "SELECT MAX(position) FROM playlist_track WHERE playlist_id = ?";
constexpr std::string_view kAppend =
    "INSERT OR IGNORE INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kPlaylistsTouch = "UPDATE playlist SET updated_at = ? WHERE id = ?";
// A NULL parameter keeps the stored value, so this statement can replace a field but cannot set it
// back to NULL. An empty string is not NULL and does overwrite.
constexpr std::string_view kPlaylistUpdate =
    "UPDATE playlist SET name = COALESCE(?, name), description = COALESCE(?, description),"
    " color_id = COALESCE(?, color_id), color_mode = COALESCE(?, color_mode), icon_id = COALESCE(?, icon_id),"
    " updated_at = ? WHERE id = ?";
constexpr std::string_view kPlaylistDelete = "DELETE FROM playlist WHERE id = ?";
constexpr std::string_view kPlaylistIsSmart = "SELECT is_smart FROM playlist WHERE id = ?";
// Computes the slot inside the insert: an empty playlist gives -1 + 1 = 0, a highest position of 4
// gives 5. A track that is already an entry keeps its place.
constexpr std::string_view kPlaylistAddOne =
    "INSERT INTO playlist_track (playlist_id, track_id, position, added_at)"
    " VALUES (?1, ?2, (SELECT COALESCE(MAX(position), -1) + 1 FROM playlist_track WHERE playlist_id = ?1), ?3)"
    " ON CONFLICT (playlist_id, track_id) DO NOTHING";
constexpr std::string_view kPlaylistEntryPosition =
    "SELECT position FROM playlist_track WHERE playlist_id = ? AND track_id = ?";
constexpr std::string_view kPlaylistDeleteEntry = "DELETE FROM playlist_track WHERE playlist_id = ? AND track_id = ?";
constexpr std::string_view kPlaylistCloseEntrySlot =
    "UPDATE playlist_track SET position = position - 1 WHERE playlist_id = ? AND position > ?";
constexpr std::string_view kPlaylistEntryCount = "SELECT COUNT(*) FROM playlist_track WHERE playlist_id = ?";
// The two shifts cover the entries between the old and the new slot and leave out the moving entry
// itself: here the bounds are (old, target], in the next statement [target, old).
constexpr std::string_view kPlaylistShiftTowardEnd =
    "UPDATE playlist_track SET position = position - 1 WHERE playlist_id = ? AND position > ? AND position <= ?";
constexpr std::string_view kPlaylistShiftTowardStart =
    "UPDATE playlist_track SET position = position + 1 WHERE playlist_id = ? AND position >= ? AND position < ?";
constexpr std::string_view kPlaylistSetEntryPosition =
    "UPDATE playlist_track SET position = ? WHERE playlist_id = ? AND track_id = ?";
constexpr std::string_view kPlaylistExportTracks =
    "SELECT t.title,"
    " (SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar.name FROM track_artist ta JOIN artist ar ON ar.id = ta.artist_id"
    " WHERE ta.track_id = t.id ORDER BY ta.position)) AS artist_name,"
    " t.duration_ms, t.file_path"
    " FROM playlist_track pt JOIN track t ON t.id = pt.track_id"
    " WHERE pt.playlist_id = ? AND t.file_path NOT LIKE 'lsnet://%'"
    " ORDER BY pt.position ASC";

// Binds the values to the statement's parameters in argument order, so each call must list them as
// the SQL does. Callers that need the number of affected rows ask the connection right afterwards.
template <class... Values>
tl::expected<void, DatabaseError> run_playlist_statement(db::SqliteConnection& conn, std::string_view sql,
                                                         const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

// The first column of the statement's first row; none when it yields no row.
template <class... Values>
tl::expected<std::optional<std::int64_t>, DatabaseError> first_playlist_integer(db::SqliteConnection& conn,
                                                                                std::string_view sql,
                                                                                const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    // No row becomes none, but a NULL in the column is not told apart from a number. append_tracks
    // checks for that itself, since its MAX query yields a row even for an empty playlist.
    if (!*row) return std::nullopt;
    return (*stmt)->column_int64(0);
}

}  // namespace

tl::expected<PlaylistRecord, CoreError> PlaylistRecord::from_row(const db::SqliteStatement& row) {
    // The playlist query selects no profile_id, the column named here to the defaulting reader.
    return lift(repository::read_row_defaulting<PlaylistRecord>(row, "profile_id"));
}

Result<std::optional<PlaylistRecord>> PlaylistRepository::get(std::int64_t id) const {
    auto rows = lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<PlaylistRecord>, DatabaseError> {
        auto stmt = conn.bound(kGet, id);
        if (!stmt) return tl::unexpected(stmt.error());
        return repository::read_rows_defaulting<PlaylistRecord>(**stmt, "profile_id");
    }));
    if (!rows) return tl::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    // The id matches one playlist at most, so the first row is the whole answer and can be moved
    // out of the local vector.
    return std::move(rows->front());
}

Result<std::vector<PlaylistRecord>> PlaylistRepository::list() const {
    return lift(pool_.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<PlaylistRecord>, DatabaseError> {
        auto stmt = conn.bound(kList);
        if (!stmt) return tl::unexpected(stmt.error());
        return repository::read_rows_defaulting<PlaylistRecord>(**stmt, "profile_id");
    }));
}

Result<std::vector<std::int64_t>> PlaylistRepository::containing_track(std::int64_t track_id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        auto stmt = conn.bound(kContaining, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<std::int64_t> ids;
        if (auto read = db::append_int64_column(**stmt, ids); !read) return tl::unexpected(read.error());
        return ids;
    }));
}

Result<std::optional<std::string>> PlaylistRepository::name(std::int64_t id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = conn.bound(kName, id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return std::nullopt;
        return (*stmt)->column_text(0);
    }));
}

namespace playlist_repo {

tl::expected<std::int64_t, DatabaseError> create(db::SqliteConnection& conn, const NewPlaylist& playlist) {
    // The time is bound twice, for created_at and updated_at, so a new playlist starts with both
    // equal.
    auto stmt = conn.bound(kCreate, playlist.name, playlist.description, playlist.color_id, playlist.color_mode,
                      playlist.icon_id, playlist.now, playlist.now);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
    // Must be read on this same connection before any other insert replaces it.
    return conn.last_insert_rowid();
}

tl::expected<std::uint32_t, DatabaseError> append_tracks(db::SqliteConnection& conn, std::int64_t playlist_id,
                                                        std::span<const std::int64_t> track_ids, std::int64_t now) {
    // Returns before the final stamp, so an empty list leaves updated_at as it was.
    if (track_ids.empty()) return 0u;
    std::int64_t next = 0;
    {
        auto stmt = conn.bound(kLastPosition, playlist_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // MAX over no entries gives one row holding NULL, in which case numbering starts at 0.
        if (*row && !(*stmt)->column_is_null(0)) next = (*stmt)->column_int64(0) + 1;
    }
    std::uint32_t added = 0;
    for (const std::int64_t track_id : track_ids) {
        auto stmt = conn.bound(kAppend, playlist_id, track_id, next, now);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
        // An ignored duplicate changes no row and must not use up a position, or the numbering
        // would get a hole. With a highest position of 4 and the ids 7, 8, 7, track 7 lands at 5
        // and track 8 at 6, the second 7 is skipped, and the result is 2.
        if (conn.changes() != 0) {
            ++added;
            ++next;
        }
    }
    // Runs even when every track was already present and nothing was added.
    auto touch = conn.bound(kPlaylistsTouch, now, playlist_id);
    if (!touch) return tl::unexpected(touch.error());
    if (auto r = (*touch)->run(); !r) return tl::unexpected(r.error());
    return added;
}

tl::expected<std::int64_t, DatabaseError> update(db::SqliteConnection& conn, std::int64_t id,
                                                 const PlaylistChanges& changes, std::int64_t now) {
    if (auto r = run_playlist_statement(conn, kPlaylistUpdate, changes.name, changes.description, changes.color_id,
                                        changes.color_mode, changes.icon_id, now, id);
        !r)
        return tl::unexpected(r.error());
    // 0 means that no playlist has this id. SQLite counts matched rows, so an update that leaves
    // the values the same still answers 1.
    return conn.changes();
}

tl::expected<std::int64_t, DatabaseError> remove(db::SqliteConnection& conn, std::int64_t id) {
    if (auto r = run_playlist_statement(conn, kPlaylistDelete, id); !r) return tl::unexpected(r.error());
    return conn.changes();
}

tl::expected<std::optional<bool>, DatabaseError> is_smart(db::SqliteConnection& conn, std::int64_t id) {
    auto flag = first_playlist_integer(conn, kPlaylistIsSmart, id);
    if (!flag) return tl::unexpected(flag.error());
    // An unknown playlist answers none, which callers must keep apart from false, an existing
    // ordinary playlist.
    if (!*flag) return std::nullopt;
    return **flag == 1;
}

tl::expected<void, DatabaseError> add_track(db::SqliteConnection& conn, std::int64_t playlist_id,
                                            std::int64_t track_id, std::int64_t now) {
    if (auto r = run_playlist_statement(conn, kPlaylistAddOne, playlist_id, track_id, now); !r)
        return tl::unexpected(r.error());
    // The playlist is stamped whether or not the insert added a row, and the caller is not told
    // which happened.
    return run_playlist_statement(conn, kPlaylistsTouch, now, playlist_id);
}

tl::expected<bool, DatabaseError> remove_track(db::SqliteConnection& conn, std::int64_t playlist_id,
                                               std::int64_t track_id, std::int64_t now) {
    // The slot has to be read before the delete, because both the entry shift and the placeholder
    // shift need it afterwards.
    auto position = first_playlist_integer(conn, kPlaylistEntryPosition, playlist_id, track_id);
    if (!position) return tl::unexpected(position.error());
    // A track that is not in the playlist is no error; nothing is shifted or stamped.
    if (!*position) return false;
    const std::int64_t slot = **position;
    if (auto r = run_playlist_statement(conn, kPlaylistDeleteEntry, playlist_id, track_id); !r)
        return tl::unexpected(r.error());
    // Removing slot 2 from entries 0 to 4 moves 3 to 2 and 4 to 3. The placeholders are then
    // closed up around the same slot number, so that they stay between the same tracks.
    if (auto r = run_playlist_statement(conn, kPlaylistCloseEntrySlot, playlist_id, slot); !r)
        return tl::unexpected(r.error());
    if (auto r = playlist_placeholder::close_gap(conn, playlist_id, slot); !r) return tl::unexpected(r.error());
    if (auto r = run_playlist_statement(conn, kPlaylistsTouch, now, playlist_id); !r)
        return tl::unexpected(r.error());
    return true;
}

// Answers the position the track ends at, which may differ from the requested one, or none when
// the track is not in the playlist.
tl::expected<std::optional<std::int64_t>, DatabaseError> move_track(db::SqliteConnection& conn,
                                                                    std::int64_t playlist_id, std::int64_t track_id,
                                                                    std::int64_t requested, std::int64_t now) {
    auto found = first_playlist_integer(conn, kPlaylistEntryPosition, playlist_id, track_id);
    if (!found) return tl::unexpected(found.error());
    if (!*found) return std::optional<std::int64_t>{};
    const std::int64_t old = **found;
    auto count = first_playlist_integer(conn, kPlaylistEntryCount, playlist_id);
    if (!count) return tl::unexpected(count.error());
    // The bound is the number of rows, not the highest stored position: positions
    // may have gaps where tracks left the library.
    const std::int64_t last = std::max<std::int64_t>(count->value_or(0) - 1, 0);
    // Out-of-range requests go to the nearest end: with five entries, 9 becomes 4 and -3 becomes
    // 0.
    const std::int64_t target = std::clamp<std::int64_t>(requested, 0, last);
    // Nothing to move, so the entries, the placeholders and updated_at all stay untouched.
    if (target == old) return std::optional<std::int64_t>{old};
    // Moving from 1 to 3 pulls the entries at 2 and 3 down to 1 and 2; moving from 3 to 1 pushes
    // those at 1 and 2 up to 2 and 3. Either way the target slot becomes free.
    if (old < target) {
        if (auto r = run_playlist_statement(conn, kPlaylistShiftTowardEnd, playlist_id, old, target); !r)
            return tl::unexpected(r.error());
    } else {
        if (auto r = run_playlist_statement(conn, kPlaylistShiftTowardStart, playlist_id, target, old); !r)
            return tl::unexpected(r.error());
    }
    // Must come after the shift, since move_gap expects the other tracks to be in their new places
    // already.
    if (auto r = playlist_placeholder::move_gap(conn, playlist_id, old, target); !r) return tl::unexpected(r.error());
    // The moving entry still carries its old position, which a shifted neighbour may now share, so
    // it is addressed by track id and not by position.
    if (auto r = run_playlist_statement(conn, kPlaylistSetEntryPosition, target, playlist_id, track_id); !r)
        return tl::unexpected(r.error());
    if (auto r = run_playlist_statement(conn, kPlaylistsTouch, now, playlist_id); !r)
        return tl::unexpected(r.error());
    return std::optional<std::int64_t>{target};
}

tl::expected<std::vector<M3uExportRow>, DatabaseError> export_tracks(db::SqliteConnection& conn,
                                                                    std::int64_t playlist_id) {
    // An unknown playlist and one without exportable entries both match no rows here.
    auto stmt = conn.bound(kPlaylistExportTracks, playlist_id);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<M3uExportRow>(**stmt);
}

}  // namespace playlist_repo

}  // namespace larkspin

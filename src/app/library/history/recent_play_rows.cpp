#include "app/library/history/recent_play_rows.hpp"

#include <string_view>
#include <utility>

#include "app/library/history/recent_track_picks.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::history {

namespace {

// Newest first through idx_play_event_time, so that reading can stop as soon as
// the list is full. Parameters: ?1 library id (NULL: every library).
constexpr std::string_view kRecentCountedPlaysSql = R"(SELECT pe.track_id AS track_id,
       pe.played_at AS played_at
FROM play_event pe
JOIN track t ON t.id = pe.track_id
WHERE (?1 IS NULL OR t.library_id = ?1)
  AND t.is_available = 1
  AND (pe.completed = 1 OR pe.listened_ms >= 15000)
ORDER BY pe.played_at DESC)";

// The columns of one picked track. Parameters: ?1 track id, ?2 its latest counted play.
constexpr std::string_view kRecentPlayTrackSql = R"(SELECT t.id AS track_id,
       t.title AS title,
       t.primary_artist AS artist_id,
       (SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar2.name AS name FROM track_artist ta2
            JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,
       (SELECT GROUP_CONCAT(id, ',') FROM (SELECT ta2.artist_id AS id FROM track_artist ta2
            JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,
       t.album_id AS album_id,
       al.title AS album_title,
       t.duration_ms AS duration_ms,
       ?2 AS played_at,
       aw.hash AS artwork_hash,
       aw.format AS artwork_format,
       t.file_path AS file_path
FROM track t
LEFT JOIN album al  ON al.id = t.album_id
LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)
WHERE t.id = ?1)";

// One counted play, read by column name: a play time that is not an integer
// fails the list, as it fails the grouped row that takes its maximum.
struct RecentCountedPlay {
    std::int64_t track_id = 0;
    std::int64_t played_at = 0;
};

constexpr auto describe(wire::Tag<RecentCountedPlay>) {
    return wire::record<RecentCountedPlay>("RecentCountedPlay", wire::field("track_id", &RecentCountedPlay::track_id),
                                           wire::field("played_at", &RecentCountedPlay::played_at));
}

tl::expected<std::vector<RecentTrackPick>, DatabaseError> pick_recent_tracks(db::SqliteConnection& conn,
                                                                             std::optional<std::int64_t> library_id,
                                                                             std::int64_t limit) {
    RecentTrackPicker picker(limit);
    auto stmt = conn.bound(kRecentCountedPlaysSql, library_id);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        auto play = db::read_row<RecentCountedPlay>(**stmt);
        if (!play) return tl::unexpected(play.error());
        if (!picker.add(play->track_id, play->played_at)) break;
    }
    // Stopping early leaves the statement mid-way; the cache resets it on return.
    return std::move(picker).finish();
}

}  // namespace

tl::expected<std::vector<RecentPlay>, DatabaseError> read_recent_play_rows(db::SqliteConnection& conn,
                                                                          std::optional<std::int64_t> library_id,
                                                                          std::int64_t limit) {
    auto picks = pick_recent_tracks(conn, library_id, limit);
    if (!picks) return tl::unexpected(std::move(picks.error()));
    auto stmt = conn.cached(kRecentPlayTrackSql);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<RecentPlay> rows;
    rows.reserve(picks->size());
    for (const RecentTrackPick& pick : *picks) {
        (*stmt)->reset();
        if (auto bound = (*stmt)->bind_all(pick.track_id, pick.played_at); !bound)
            return tl::unexpected(std::move(bound.error()));
        auto found = (*stmt)->step();
        if (!found) return tl::unexpected(found.error());
        // The pick was made in this transaction from a joined track row, so the row is there.
        if (!*found) continue;
        auto row = db::read_row<RecentPlay>(**stmt);
        if (!row) return tl::unexpected(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace larkspin::library::history

/*
 * Finds incomplete albums in a single pass over the available tracks. Rows arrive grouped by album
 * and are buffered until the album id changes; `flush_album_group` then judges the buffered album
 * and empties the buffers for the next. Only one album's rows are held at a time, besides the
 * result.
 */
#include "app/library/browse/album_group_step.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::library::inventory {

namespace {

// The ordering is what makes the grouping work: if an album's rows were scattered, it would be
// judged in pieces and show false gaps.
constexpr std::string_view kAlbumNumberingSql =
    "SELECT album_id, disc_number, track_number, track_total, disc_total, id FROM track "
    "WHERE album_id IS NOT NULL AND is_available = 1 ORDER BY album_id";

}  // namespace

void flush_album_group(std::vector<std::int64_t>& result, std::vector<CompletenessSlot>& album_rows,
                       std::vector<std::int64_t>& album_ids) {
    if (compute_completeness(album_rows).misses_tracks())
        result.insert(result.end(), album_ids.begin(), album_ids.end());
    album_rows.clear();
    album_ids.clear();
}

tl::expected<std::vector<std::int64_t>, DatabaseError> albums_missing_tracks_ids(db::Pool& pool) {
    return pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
            auto stmt = conn.bound(kAlbumNumberingSql);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::int64_t> result;
            std::vector<CompletenessSlot> album_rows;
            std::vector<std::int64_t> album_ids;
            std::optional<std::int64_t> album;
            for (;;) {
                auto more = (*stmt)->step();
                if (!more) return tl::unexpected(more.error());
                if (!*more) break;
                auto album_id = db::column<std::int64_t>(**stmt, "album_id");
                if (!album_id) return tl::unexpected(album_id.error());
                auto id = db::column<std::int64_t>(**stmt, "id");
                if (!id) return tl::unexpected(id.error());
                auto row = completeness_slot_from_row(**stmt);
                if (!row) return tl::unexpected(row.error());
                // `album` is empty on the first row, so nothing is flushed before a row is
                // buffered.
                if (album && *album != *album_id) flush_album_group(result, album_rows, album_ids);
                album = *album_id;
                album_rows.push_back(*row);
                album_ids.push_back(*id);
            }
            // No later row closes the last album, so it is closed here. With no rows at all the
            // buffers are empty and nothing is added.
            flush_album_group(result, album_rows, album_ids);
            // Ids were added album by album: tracks 7 and 9 of album 1, then 3 of album 2, become
            // 3, 7, 9.
            std::sort(result.begin(), result.end());
            return result;
        });
}

}  // namespace larkspin::library::inventory

/*
 * Starts a queue from a track list inside the caller's transaction: entries first, then the
 * cursor, the album-order flag and the pre-shuffle order, where a failing step returns at once and
 * leaves the earlier writes for the caller to drop.
 */
#include "app/queue/edit/fill_empty.hpp"

#include "app/preferences/setting_statement.hpp"
#include "app/queue/edit/cursor_row.hpp"
#include "app/queue/edit/insert.hpp"
#include "app/queue/store.hpp"

namespace larkspin::queue::edit {
namespace {

// "{key}" is the cursor row's key, written in.
constexpr std::string_view kCursorToFirst =
    "UPDATE profile_setting SET value = '0', updated_at = ? WHERE key = '{key}'";

const std::string& cursor_to_first_sql() {
    static const std::string sql =
        preferences::with_key_written_in(kCursorToFirst, preferences::setting::queue_current_index);
    return sql;
}

}  // namespace

tl::expected<void, AppError> fill_empty_queue(db::SqliteConnection& tx, std::span<const std::int64_t> track_ids,
                                              std::string_view source_type, std::optional<std::int64_t> source_id,
                                              std::int64_t now_ms) {
    if (auto inserted = insert_items(tx, 0, track_ids, source_type, source_id, now_ms, true); !inserted)
        return inserted;
    // An UPDATE adds no row, so a cursor that was not stored yet stays missing; moving and
    // removing entries read a missing cursor as 0 too.
    if (auto cursor = tx.execute(cursor_to_first_sql(), now_ms); !cursor) return tl::unexpected(AppError(cursor.error()));
    if (auto ordered = save_album_ordered(tx, now_ms, false); !ordered) return ordered;
    return drop_preshuffle(tx);
}

}  // namespace larkspin::queue::edit

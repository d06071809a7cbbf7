/*
 * Reads and updates the cursor setting, which is written as decimal text, deletes the pre-shuffle
 * setting and counts the queue rows. Each function works on the connection it is handed and
 * neither begins nor commits a transaction, so inside one its change lasts only if the caller
 * commits. Database failures come back as AppError.
 */
#include "app/queue/edit/cursor_row.hpp"

#include <string>

#include "app/preferences/setting_read.hpp"
#include "app/preferences/setting_statement.hpp"
#include "app/queue/store.hpp"

namespace larkspin::queue::edit {
namespace {

// "{key}" is the cursor row's key, written in.
constexpr std::string_view kCursorRowWrite =
    "UPDATE profile_setting SET value = ?, updated_at = ? WHERE key = '{key}'";
constexpr std::string_view kCursorRowCount = "SELECT COUNT(*) FROM queue_item";

// The text is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::string& cursor_row_write_sql() {
    static const std::string sql =
        preferences::with_key_written_in(kCursorRowWrite, preferences::setting::queue_current_index);
    return sql;
}

}  // namespace

tl::expected<std::optional<std::int64_t>, AppError> read_cursor(db::SqliteConnection& conn) {
    auto text = preferences::stored_text_written_in(conn, preferences::setting::queue_current_index);
    if (!text) return tl::unexpected(AppError(text.error()));
    return parse_int_setting(*text);
}

// An UPDATE that matches no row still succeeds, so success here does not prove that a cursor is
// stored.
tl::expected<void, AppError> store_cursor(db::SqliteConnection& conn, std::int64_t position, std::int64_t now_ms) {
    auto stmt = conn.bound(cursor_row_write_sql(), std::to_string(position), now_ms);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto done = (*stmt)->run();
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> drop_preshuffle(db::SqliteConnection& conn) {
    auto done = preferences::delete_written_in(conn, preferences::setting::queue_preshuffle);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<std::int64_t, AppError> count_rows(db::SqliteConnection& conn) {
    auto stmt = conn.cached(kCursorRowCount);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    return *row ? (*stmt)->column_int64(0) : 0;
}

}  // namespace larkspin::queue::edit

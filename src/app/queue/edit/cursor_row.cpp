#include "app/queue/edit/cursor_row.hpp"

#include <string>

#include "app/queue/store.hpp"

namespace larkspin::queue::edit {
namespace {

constexpr std::string_view kCursorRowRead = "SELECT value FROM profile_setting WHERE key = 'queue.current_index'";
constexpr std::string_view kCursorRowWrite =
    "UPDATE profile_setting SET value = ?, updated_at = ? WHERE key = 'queue.current_index'";
constexpr std::string_view kCursorRowDropPreshuffle = "DELETE FROM profile_setting WHERE key = 'queue.preshuffle'";
constexpr std::string_view kCursorRowCount = "SELECT COUNT(*) FROM queue_item";

}  // namespace

tl::expected<std::optional<std::int64_t>, AppError> read_cursor(db::SqliteConnection& conn) {
    auto stmt = conn.cached(kCursorRowRead);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    if (!*row) return std::optional<std::int64_t>{};
    return parse_int_setting((*stmt)->column_text(0));
}

tl::expected<void, AppError> store_cursor(db::SqliteConnection& conn, std::int64_t position, std::int64_t now_ms) {
    auto stmt = conn.bound(kCursorRowWrite, std::to_string(position), now_ms);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto done = (*stmt)->run();
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> drop_preshuffle(db::SqliteConnection& conn) {
    auto stmt = conn.cached(kCursorRowDropPreshuffle);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto done = (*stmt)->run();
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

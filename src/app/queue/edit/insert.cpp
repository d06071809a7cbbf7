#include "app/queue/edit/insert.hpp"

#include <string>

#include "app/queue/edit/cursor_row.hpp"
#include "core/base/clock.hpp"

namespace larkspin::queue::edit {
namespace {

constexpr std::string_view kInsertItem =
    "INSERT INTO queue_item (track_id, position, source_type, source_id, added_at, queued_by_hand) "
    "VALUES (?, ?, ?, ?, ?, ?)";
// One past the last position (the length of a dense queue); an index look-up.
constexpr std::string_view kInsertQueueEnd = "SELECT COALESCE(MAX(position) + 1, 0) FROM queue_item";
constexpr std::string_view kMakeRoomPark = "UPDATE queue_item SET position = position + ? WHERE position >= ?";
constexpr std::string_view kMakeRoomReturn = "UPDATE queue_item SET position = position - ? + ? WHERE position >= ?";

// Positions past the end or before the start would break the dense numbering, so
// they are refused before anything is written. The result is one past the last
// position: the queue's length, or the end of a gap made for the entries.
tl::expected<std::int64_t, AppError> check_insert_position(db::SqliteConnection& tx, std::int64_t position) {
    auto stmt = tx.cached(kInsertQueueEnd);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    const std::int64_t end = *row ? (*stmt)->column_int64(0) : 0;
    if (position < 0 || position > end)
        return tl::unexpected(AppError::other("queue position " + std::to_string(position) +
                                              " is outside the queue, which ends at " + std::to_string(end)));
    return end;
}

tl::expected<void, AppError> run_bound(db::SqliteConnection& tx, std::string_view sql, std::int64_t a,
                                       std::int64_t b) {
    auto stmt = tx.bound(sql, a, b);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto done = (*stmt)->run();
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace

tl::expected<void, AppError> insert_items(db::SqliteConnection& tx, std::int64_t start,
                                          std::span<const std::int64_t> track_ids, std::string_view source_type,
                                          std::optional<std::int64_t> source_id, std::int64_t added_at,
                                          bool queued_by_hand) {
    if (track_ids.empty()) return {};
    if (auto checked = check_insert_position(tx, start); !checked) return tl::unexpected(checked.error());
    auto stmt = tx.cached(kInsertItem);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    const std::int64_t hand = queued_by_hand ? 1 : 0;
    for (std::size_t k = 0; k < track_ids.size(); ++k) {
        (*stmt)->reset();
        auto bound = (*stmt)->bind_all(track_ids[k], start + static_cast<std::int64_t>(k), source_type, source_id,
                                       added_at, hand);
        if (!bound) return tl::unexpected(AppError(bound.error()));
        auto done = (*stmt)->run();
        if (!done) return tl::unexpected(AppError(done.error()));
    }
    return {};
}

tl::expected<void, AppError> make_room(db::SqliteConnection& tx, std::int64_t position, std::int64_t count) {
    if (count < 0)
        return tl::unexpected(AppError::other("cannot make room for " + std::to_string(count) + " queue entries"));
    auto end = check_insert_position(tx, position);
    if (!end) return tl::unexpected(end.error());
    if (count == 0) return {};
    if (auto parked = run_bound(tx, kMakeRoomPark, kParkingOffset, position); !parked) return parked;
    auto stmt = tx.bound(kMakeRoomReturn, kParkingOffset, count, position + kParkingOffset);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto done = (*stmt)->run();
    if (!done) return tl::unexpected(AppError(done.error()));
    // The cursor names a position, not an entry: when its entry was shifted, it
    // follows, so that room made before the current entry does not change it.
    auto cursor = read_cursor(tx);
    if (!cursor) return tl::unexpected(cursor.error());
    if (*cursor && **cursor >= position && **cursor < *end) return store_cursor(tx, **cursor + count, clock::now_ms());
    return {};
}

}  // namespace larkspin::queue::edit

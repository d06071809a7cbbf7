/*
 * Forces the stored cursor into the queue's range on the caller's transaction.
 */
#include "app/queue/edit/clamp_cursor.hpp"

#include <algorithm>
#include <string>

#include "app/queue/edit/cursor_row.hpp"
#include "core/base/clock.hpp"

namespace larkspin::queue::edit {

tl::expected<std::int64_t, AppError> clamp_current_index(db::SqliteConnection& tx, std::int64_t length) {
    if (length < 1)
        return tl::unexpected(
            AppError::other("cannot place the queue cursor in a queue of " + std::to_string(length) + " entries"));
    auto stored = read_cursor(tx);
    if (!stored) return tl::unexpected(stored.error());
    const std::int64_t clamped = std::clamp<std::int64_t>(stored->value_or(0), 0, length - 1);
    // A missing or unreadable cursor has no value to compare, so the update is attempted even
    // though the result is 0. A stored 7 with length 5 becomes 4 and is written.
    if (*stored && **stored == clamped) return clamped;
    if (auto written = store_cursor(tx, clamped, clock::now_ms()); !written) return tl::unexpected(written.error());
    return clamped;
}

}  // namespace larkspin::queue::edit

/*
 * Moves a pin with one UPDATE, whose OR IGNORE skips the row when the new album id would break
 * uniqueness.
 */
#include "core/repository/sidebar_pin_moves.hpp"

#include <string_view>

#include "core/db/sqlite.hpp"

namespace larkspin::sidebar_pin {

namespace {
constexpr std::string_view kMoveAlbumPin = "UPDATE OR IGNORE sidebar_pin SET album_id = ? WHERE album_id = ?";
}

tl::expected<void, DatabaseError> move_album_pin(db::SqliteConnection& conn, std::int64_t from, std::int64_t to) {
    // SET's placeholder comes first in the text, so `to` precedes `from`.
    auto stmt = conn.bound(kMoveAlbumPin, to, from);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

}  // namespace larkspin::sidebar_pin

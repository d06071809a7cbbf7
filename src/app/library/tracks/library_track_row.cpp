/*
 * Decodes listing rows by column name, exempting the two thumbnail flags because the listing's
 * statement does not select them.
 */
#include "app/library/tracks/library_track_row.hpp"

#include "app/library/browse/row_columns.hpp"

namespace larkspin::library {

tl::expected<std::vector<LibraryTrackEntry>, DatabaseError> read_library_track_rows(db::SqliteStatement& stmt) {
    return browse::read_rows_except<LibraryTrackEntry>(stmt, {"artwork_has_1x", "artwork_has_2x"});
}

}  // namespace larkspin::library

#include "app/library/tracks/library_track_row.hpp"

#include "app/library/tracks/listing_rows.hpp"

namespace larkspin::library {

tl::expected<std::vector<LibraryTrackRow>, DatabaseError> read_library_track_rows(db::SqliteStatement& stmt) {
    return listing_rows::read<LibraryTrackRow>(stmt);
}

}  // namespace larkspin::library

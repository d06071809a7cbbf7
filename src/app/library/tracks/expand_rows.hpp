#pragma once
// The thumbnail flags of a unified track listing, set after its statement ran.
#include <filesystem>
#include <vector>

#include "app/library/tracks/library_track_row.hpp"

namespace larkspin::library::library_tracks {

// Whether the row's thumbnails are looked up at all: local rows with an artwork
// hash (a server row's artwork is the server's).
bool has_local_artwork(const LibraryTrackEntry& row);

// The rows in their order with "artwork_has_1x" and "artwork_has_2x" set for
// local rows with an artwork hash (whether the 64- and 128-pixel thumbnails
// exist in `artwork_dir`); every other row, remote rows included, gets false.
// The folder is listed once for large pages. Blocking file-system work: call on
// the blocking pool.
std::vector<LibraryTrackEntry> expand_rows(std::vector<LibraryTrackEntry> rows, const std::filesystem::path& artwork_dir);

}  // namespace larkspin::library::library_tracks

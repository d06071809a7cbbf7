/*
 * Sets the thumbnail flags on a listing that is already in memory and hands the same rows back,
 * with has_local_artwork choosing which rows are looked up.
 */
#include "app/library/tracks/expand_rows.hpp"

#include "core/artwork/thumbnail_flags.hpp"

#include <algorithm>

#include "core/artwork/thumbnail_index.hpp"

namespace larkspin::library::library_tracks {

bool has_local_artwork(const LibraryTrackEntry& row) {
    return row.source == kLocalTrackSource && row.artwork_hash.has_value();
}

std::vector<LibraryTrackEntry> expand_rows(std::vector<LibraryTrackEntry> rows, const std::filesystem::path& artwork_dir) {
    thumbnails::set_thumbnail_flags(rows, artwork_dir, has_local_artwork);
    return rows;
}

}  // namespace larkspin::library::library_tracks

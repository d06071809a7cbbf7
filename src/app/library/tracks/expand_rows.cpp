#include "app/library/tracks/expand_rows.hpp"

#include <algorithm>

#include "core/artwork/thumbnail_index.hpp"

namespace larkspin::library::library_tracks {

namespace {

bool has_local_artwork(const LibraryTrackRow& row) {
    return row.source == kLocalTrackSource && row.artwork_hash.has_value();
}

}  // namespace

std::vector<LibraryTrackRow> expand_rows(std::vector<LibraryTrackRow> rows, const std::filesystem::path& artwork_dir) {
    const auto lookups = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), has_local_artwork));
    const auto index = thumbnails::ThumbnailIndex::build(artwork_dir, lookups);
    for (auto& row : rows) {
        row.artwork_has_1x = false;
        row.artwork_has_2x = false;
        if (!has_local_artwork(row)) continue;
        const auto [small, large] = index.thumbnail_paths(*row.artwork_hash);
        row.artwork_has_1x = small.has_value();
        row.artwork_has_2x = large.has_value();
    }
    return rows;
}

}  // namespace larkspin::library::library_tracks

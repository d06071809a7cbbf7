#pragma once
// The track list of the genre and year details: every available track that a
// condition selects, in the detail form with ready-made artwork paths, ordered
// by artist, album, disc, track number and title. Read only. Blocking
// (statement, thumbnail checks): call on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/artwork/track_paths.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::thumbnails {
class ThumbnailIndex;
}

namespace larkspin::library::detail {

// `join` follows "FROM track t" (may be empty) and `condition` is the WHERE
// test before "AND t.is_available = 1"; both are fixed texts of the caller,
// never outside input. `value` is bound to the condition's one parameter (NULL
// when absent).
tl::expected<std::vector<TrackView>, AppError> detail_tracks(db::Pool& pool, std::string_view join,
                                                                     std::string_view condition,
                                                                     std::optional<std::int64_t> value,
                                                                     const std::filesystem::path& artwork_dir);

// The detail form of a row: "artwork_path" is folder/<hash>.<format> when both
// are known (existence not tested) and the thumbnail paths come from `index`.
TrackView with_listed_artwork_paths(TrackDto track, const std::filesystem::path& artwork_dir,
                                            const thumbnails::ThumbnailIndex& index);

}  // namespace larkspin::library::detail

#pragma once
// The pass that lists the tracks of incomplete albums: it reads every available
// album track ordered by album and closes each album with `flush_album_group`.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/library/browse/album_completeness.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::library::inventory {

// Judges the album whose rows are buffered: when it misses tracks
// (`DiscLayout::misses_tracks`), all the album's ids are appended to
// `result`. Both buffers are emptied either way.
void flush_album_group(std::vector<std::int64_t>& result, std::vector<CompletenessSlot>& album_rows,
                       std::vector<std::int64_t>& album_ids);

// The ids, ascending, of every available track of an album that misses tracks
// or discs. Blocking.
tl::expected<std::vector<std::int64_t>, DatabaseError> albums_missing_tracks_ids(db::Pool& pool);

}  // namespace larkspin::library::inventory

#pragma once
// One step of the pass that lists the tracks of incomplete albums: the pass reads
// every available album track ordered by album and closes each album with this step.
#include <cstdint>
#include <vector>

#include "app/library/browse/album_completeness.hpp"

namespace larkspin::library::inventory {

// Judges the album whose rows are buffered: when a disc is missing, or a gap reaches
// the first or last number of a disc, all the album's ids are appended to `result`.
// Gaps strictly inside a disc do not flag it. Both buffers are emptied either way.
void flush_album_group(std::vector<std::int64_t>& result, std::vector<CompletenessRow>& album_rows,
                       std::vector<std::int64_t>& album_ids);

}  // namespace larkspin::library::inventory

#include "app/library/browse/album_group_step.hpp"

#include <algorithm>

namespace larkspin::library::inventory {

void flush_album_group(std::vector<std::int64_t>& result, std::vector<CompletenessRow>& album_rows,
                       std::vector<std::int64_t>& album_ids) {
    const AlbumCompleteness completeness = compute_completeness(album_rows);
    const bool flagged = !completeness.missing_discs.empty() ||
                         std::any_of(completeness.discs.begin(), completeness.discs.end(),
                                     [](const DiscGap& gap) { return gap.at_the_ends; });
    if (flagged)
        result.insert(result.end(), album_ids.begin(), album_ids.end());
    album_rows.clear();
    album_ids.clear();
}

}  // namespace larkspin::library::inventory

/*
 * Picks album ids in one pass, with a running track total that decides what still fits.
 */
#include "app/queue/album_budget.hpp"

namespace larkspin::queue {

std::vector<std::int64_t> pick_albums_within_budget(std::span<const AlbumCandidate> candidates,
                                                    std::int64_t budget) {
    std::vector<std::int64_t> picked;
    std::int64_t total = 0;
    // With budget 50 and counts 30, 25 and 20, the 30 is taken, 25 exceeds the remaining 20, and
    // 20 fits and ends the loop.
    for (const AlbumCandidate& c : candidates) {
        if (c.track_count <= 0) continue;
        if (picked.empty()) {
            picked.push_back(c.album_id);
            total = c.track_count;
        } else if (c.track_count <= budget - total) {
            picked.push_back(c.album_id);
            total += c.track_count;
        }
        if (total >= budget) break;
    }
    return picked;
}

}  // namespace larkspin::queue

#pragma once
// The album picker of the generated mixes and of mood radio: whole albums, in
// the order they are offered, until a track budget is used up. Pure.
#include <cstdint>
#include <span>
#include <vector>

namespace larkspin::queue {

struct AlbumCandidate {
    std::int64_t album_id = 0;
    std::int64_t track_count = 0;
};

// The mixes pick within 50 tracks, mood radio within 40.
inline constexpr std::int64_t kMixAlbumBudget = 50;
inline constexpr std::int64_t kMoodRadioAlbumBudget = 40;

// The first candidate with tracks is always taken, even when it alone exceeds the
// budget; after it, each candidate with tracks that still fits is taken and one
// that does not fit is passed over, until the budget is reached. Albums without
// tracks are never taken. The chosen ids in candidate order.
std::vector<std::int64_t> pick_albums_within_budget(std::span<const AlbumCandidate> candidates,
                                                    std::int64_t budget);

}  // namespace larkspin::queue

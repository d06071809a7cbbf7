#pragma once
// "Daily Mix 1" to "Daily Mix 3": the most listened artists of the last 90 days
// sorted into calm, middle and high energy, each bucket feeding one slot with a
// shuffled but fixed order. Blocking.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "app/playlists/mixes/xorshift.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mixes {

inline constexpr std::int64_t kDailyWindowMs = 7'776'000'000;
inline constexpr std::size_t kDailyMinArtists = 6;
inline constexpr std::size_t kDailyMixSize = 50;
inline constexpr std::uint64_t kDailySeedSalt = 0xDA171A1ADEADBEEFull;

enum class Bucket : std::uint8_t { Calm = 0, Middle = 1, High = 2 };

// Energy decides when it is present and finite, else the tempo, else middle.
Bucket bucket_of(std::optional<double> mean_energy, std::optional<double> mean_tempo) noexcept;

// The slot's fixed shuffle of the list.
template <class T>
void shuffle_with_seed(std::vector<T>& items, std::uint8_t slot) {
    std::uint64_t x = std::uint64_t{slot} ^ kDailySeedSalt;
    shuffle_with_state(items, x);
}

struct TrackCandidate {
    std::int64_t track_id = 0;
    std::int64_t artist_id = 0;
};
// At most n tracks, in order, with no artist beyond max(3, ceil(n / distinct_artists)).
std::vector<std::int64_t> take_with_artist_cap(const std::vector<TrackCandidate>& candidates,
                                               std::size_t distinct_artists, std::size_t n);

// Ids of the mixes written, in slot order; empty when the history is too thin.
tl::expected<std::vector<std::int64_t>, AppError> generate_daily_mixes(db::Pool& pool, const ArtworkTarget& target);

}  // namespace larkspin::mixes

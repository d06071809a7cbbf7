#pragma once
// Artist, genre and decade mixes: at most three of each kind per run, drawn from
// the library and the listening history with a seed that changes once a day, so
// reruns on one day agree. Mixes of a kind not written in a run are deleted.
// Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "app/playlists/mixes/mix_labels.hpp"
#include "core/db/pool.hpp"
#include "core/repository/queue_mix_rows.hpp"

namespace larkspin::mixes {

inline constexpr std::uint64_t kArtistSalt = 0xA2715700ull;
inline constexpr std::uint64_t kGenreSalt = 0x6E4E5E00ull;
inline constexpr std::uint64_t kDecadeSalt = 0xDEC4DE00ull;

std::uint64_t daily_seed(std::uint64_t salt, std::int64_t key);

using CandidateRow = MixCandidateRow;

// One row per recording (same primary artist and canonical title), the best copy
// kept with the plays of all copies, in order of first occurrence.
std::vector<CandidateRow> collapse_duplicates(const std::vector<CandidateRow>& rows);

// Per-artist limit while picking: genre and decade mixes cap every artist alike;
// an artist mix lets its own artist in more often than the related ones.
struct ArtistCap {
    std::size_t others = 3;
    std::optional<std::int64_t> own_artist;
    std::size_t own = 3;
};

// Up to 50 track ids: scored by plays plus a seeded draw, capped per artist, shuffled.
std::vector<std::int64_t> pick_tracks(const std::vector<CandidateRow>& rows, std::uint64_t seed, const ArtistCap& cap);

tl::expected<std::vector<std::int64_t>, AppError> regenerate_artist_mixes(db::Pool& pool, const ArtworkTarget& target,
                                                                          const MixLabels& labels);
tl::expected<std::vector<std::int64_t>, AppError> regenerate_genre_mixes(db::Pool& pool, const ArtworkTarget& target,
                                                                         const MixLabels& labels);
tl::expected<std::vector<std::int64_t>, AppError> regenerate_decade_mixes(db::Pool& pool, const ArtworkTarget& target,
                                                                          const MixLabels& labels);

}  // namespace larkspin::mixes

#pragma once
// The candidate queries of auto-play: tracks by a list of artists, and tracks
// from the whole library. The database picks the rows at random; with a seed key
// eight times as many rows are fetched and those whose key mixes well with the
// seed's come first, keeping the random order within each group. Blocking.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/automix/harmonic.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::autoplay {

// One row of a candidate query: the track and its key text (the track's own key,
// else its analysis key; may be absent).
struct CandidateRow {
    std::int64_t track_id = 0;
    std::optional<std::string> key_text;
};

// The first `wanted` track ids of `rows`; with a seed key the compatible rows
// first (stable), without one in the order given.
std::vector<std::int64_t> keep_best(std::vector<CandidateRow> rows, std::int64_t wanted,
                                    std::optional<harmonic::MusicalKey> seed_key);

// Tracks by any of `artists`, never played at or after `played_since`. An empty
// list without a query when `artists` is empty or `limit` is 0.
tl::expected<std::vector<std::int64_t>, DatabaseError> pick_by_artists(
    db::Pool& pool, std::span<const std::int64_t> artists, std::span<const std::int64_t> excluded,
    std::int64_t limit, std::int64_t played_since, std::optional<harmonic::MusicalKey> seed_key);

// Tracks from the whole library. `played_since` none allows recently played
// tracks; `leave_out_artist` none allows every artist.
tl::expected<std::vector<std::int64_t>, DatabaseError> pick_from_library(
    db::Pool& pool, std::span<const std::int64_t> excluded, std::int64_t limit,
    std::optional<std::int64_t> played_since, std::optional<std::int64_t> leave_out_artist,
    std::optional<harmonic::MusicalKey> seed_key);

}  // namespace larkspin::autoplay

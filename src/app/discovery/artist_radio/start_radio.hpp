#pragma once
// The artist radio of a seed track: the seed, up to 6 more tracks of its artist
// and tracks of similar artists (the most played artists filling in when those
// are too few), preferring the seed's tempo, in a shuffled order fixed by the
// seed's id. Only reads (besides the similar-artist cache warm-up). Blocking.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::artist_radio {

inline constexpr std::size_t kRadioLength = 40;

struct RadioCandidate {
    std::int64_t track_id = 0;
    std::int64_t primary_artist = 0;
    std::optional<double> bpm;
    bool operator==(const RadioCandidate&) const = default;
};
constexpr auto describe(wire::Tag<RadioCandidate>) {
    return wire::record<RadioCandidate>("RadioCandidate", wire::field("track_id", &RadioCandidate::track_id),
                                        wire::field("primary_artist", &RadioCandidate::primary_artist),
                                        wire::field("bpm", &RadioCandidate::bpm));
}

// The 200 most played available tracks of the artists (every play counts), ties
// by lowest id; none, with no statement, for no artists.
tl::expected<std::vector<RadioCandidate>, DatabaseError> candidate_tracks(db::Pool& pool,
                                                                           const std::vector<std::int64_t>& artists);

// The ids of the radio, the seed first, at most kRadioLength, each once. Fails
// with "seed track {id} not found" when the seed is missing or unavailable.
tl::expected<std::vector<std::int64_t>, AppError> start_radio(const AppState& state, std::int64_t seed_track_id);

}  // namespace larkspin::artist_radio

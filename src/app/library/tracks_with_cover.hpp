#pragma once
// What the detail of a genre and of a year answer after their own key: how many
// available tracks there are and their total time, the paths of the cover shown
// (the files the interface loads), then the tracks.
#include <cstdint>
#include <vector>

#include "core/artwork/track_paths.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library {

struct TracksWithCover : ArtworkPaths {
    std::int64_t track_count = 0;
    std::int64_t total_duration_ms = 0;
    std::vector<TrackView> tracks;
};

constexpr auto describe(wire::Tag<TracksWithCover>) {
    using T = TracksWithCover;
    return wire::record<T>("TracksWithCover", wire::field("track_count", &T::track_count),
                           wire::field("total_duration_ms", &T::total_duration_ms), wire::embed<ArtworkPaths>(),
                           wire::field("tracks", &T::tracks));
}

}  // namespace larkspin::library

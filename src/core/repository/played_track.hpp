#pragma once
// The track a listening row names, as the history and statistics queries select
// it: the track, its lead artist with every artist id, and its album. Rows embed
// it first, so its keys lead their JSON objects.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin {

struct PlayedTrack {
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> album_title;
    bool operator==(const PlayedTrack&) const = default;
};

constexpr auto describe(wire::Tag<PlayedTrack>) {
    using T = PlayedTrack;
    return wire::record<T>("PlayedTrack", wire::field("track_id", &T::track_id), wire::field("title", &T::title),
                           wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
                           wire::field("artist_ids", &T::artist_ids), wire::field("album_id", &T::album_id),
                           wire::field("album_title", &T::album_title));
}

}  // namespace larkspin

#pragma once
// Result rows of the listening-statistics rankings, read by column name with
// db::read_rows. The artwork hash and format are those of the joined artwork row
// (the album's, else the track's), both absent when there is none.
#include <cstdint>
#include <optional>
#include <string>

#include "core/repository/played_track.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

// What a ranking row hands on unchanged to its answer record.
struct TopAlbumCounts {
    std::int64_t album_id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    bool operator==(const TopAlbumCounts&) const = default;
};
constexpr auto describe(wire::Tag<TopAlbumCounts>) {
    using T = TopAlbumCounts;
    return wire::record<T>("TopAlbumCounts", wire::field("album_id", &T::album_id), wire::field("title", &T::title),
                           wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
                           wire::field("plays", &T::plays), wire::field("listened_ms", &T::listened_ms));
}

struct TopTrackCounts : PlayedTrack {
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    bool operator==(const TopTrackCounts&) const = default;
};
constexpr auto describe(wire::Tag<TopTrackCounts>) {
    using T = TopTrackCounts;
    return wire::record<T>("TopTrackCounts", wire::embed<PlayedTrack>(), wire::field("plays", &T::plays),
                           wire::field("listened_ms", &T::listened_ms));
}

struct TopAlbumRow : TopAlbumCounts {
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};
constexpr auto describe(wire::Tag<TopAlbumRow>) {
    using T = TopAlbumRow;
    return wire::record<T>("TopAlbumRow", wire::embed<TopAlbumCounts>(), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}

struct TopTrackRow : TopTrackCounts {
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};
constexpr auto describe(wire::Tag<TopTrackRow>) {
    using T = TopTrackRow;
    return wire::record<T>("TopTrackRow", wire::embed<TopTrackCounts>(), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}

}  // namespace larkspin

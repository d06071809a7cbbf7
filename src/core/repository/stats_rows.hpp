#pragma once
// Result rows of the listening-statistics rankings, read by column name with
// db::read_rows. The artwork hash and format are those of the joined artwork row
// (the album's, else the track's), both absent when there is none. A NULL count or
// name reads 0 or "" rather than failing the ranking.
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
constexpr bool null_reads_zero(wire::Tag<TopAlbumRow>) { return true; }

struct TopTrackRow : TopTrackCounts {
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};
constexpr auto describe(wire::Tag<TopTrackRow>) {
    using T = TopTrackRow;
    return wire::record<T>("TopTrackRow", wire::embed<TopTrackCounts>(), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}
constexpr bool null_reads_zero(wire::Tag<TopTrackRow>) { return true; }

// An artist of the ranking with the picture the metadata services gave it.
struct TopArtistCounts {
    std::int64_t artist_id = 0;
    std::string name;
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    bool operator==(const TopArtistCounts&) const = default;
};
constexpr auto describe(wire::Tag<TopArtistCounts>) {
    using T = TopArtistCounts;
    return wire::record<T>("TopArtistCounts", wire::field("artist_id", &T::artist_id), wire::field("name", &T::name),
                           wire::field("plays", &T::plays), wire::field("listened_ms", &T::listened_ms));
}

// The yearly review's artist row: the downloaded metadata picture only.
struct TopArtistPictureRow : TopArtistCounts {
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_hash;
};
constexpr auto describe(wire::Tag<TopArtistPictureRow>) {
    using T = TopArtistPictureRow;
    return wire::record<T>("TopArtistPictureRow", wire::embed<TopArtistCounts>(),
                           wire::field("picture_url", &T::picture_url), wire::field("picture_hash", &T::picture_hash));
}
constexpr bool null_reads_zero(wire::Tag<TopArtistPictureRow>) { return true; }

// The statistics artist row: also the artist's own library artwork.
struct TopArtistRow : TopArtistPictureRow {
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};
constexpr auto describe(wire::Tag<TopArtistRow>) {
    using T = TopArtistRow;
    return wire::record<T>("TopArtistRow", wire::embed<TopArtistPictureRow>(),
                           wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}
constexpr bool null_reads_zero(wire::Tag<TopArtistRow>) { return true; }

// Read from its row and answered unchanged.
struct TopGenre {
    std::int64_t genre_id = 0;
    std::string name;
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    bool operator==(const TopGenre&) const = default;
};
constexpr auto describe(wire::Tag<TopGenre>) {
    using T = TopGenre;
    return wire::record<T>("TopGenre", wire::field("genre_id", &T::genre_id), wire::field("name", &T::name),
                           wire::field("plays", &T::plays), wire::field("listened_ms", &T::listened_ms));
}
constexpr bool null_reads_zero(wire::Tag<TopGenre>) { return true; }

// Plays of one local calendar day ("%Y-%m-%d"), read from its row and answered
// unchanged.
struct DayListening {
    std::string day;
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    bool operator==(const DayListening&) const = default;
};
constexpr auto describe(wire::Tag<DayListening>) {
    using T = DayListening;
    return wire::record<T>("DayListening", wire::field("day", &T::day), wire::field("plays", &T::plays),
                           wire::field("listened_ms", &T::listened_ms));
}
constexpr bool null_reads_zero(wire::Tag<DayListening>) { return true; }

// Totals of a period; orphaned plays count in all but the two distinct counts.
struct StatsOverview {
    std::int64_t total_plays = 0;
    std::int64_t total_ms = 0;
    std::int64_t unique_tracks = 0;
    std::int64_t unique_artists = 0;
    double completion_rate = 0.0;
    bool operator==(const StatsOverview&) const = default;
};
constexpr auto describe(wire::Tag<StatsOverview>) {
    using T = StatsOverview;
    return wire::record<T>("StatsOverview", wire::field("total_plays", &T::total_plays),
                           wire::field("total_ms", &T::total_ms), wire::field("unique_tracks", &T::unique_tracks),
                           wire::field("unique_artists", &T::unique_artists),
                           wire::field("completion_rate", &T::completion_rate));
}

}  // namespace larkspin

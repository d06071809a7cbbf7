#pragma once
// One album as its page shows it: its fields and cover, the genres of its tracks,
// one playable track per position (the best copy when the library holds several)
// and which track numbers and discs seem to be missing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/browse/album_completeness.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::browse {

// A track of the album page falls in two field groups, with its cover between
// them: the stored row names the cover by hash and format, the answer by its
// three paths; the groups are the same in both.

// Where the track stands on the album and who is credited.
struct AlbumTrackPosition {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;    // the primary artist
    std::optional<std::string> artist_name;   // credited names, ", " in credit order
    std::optional<std::string> artist_ids;    // credited ids, "," in credit order
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;

    bool operator==(const AlbumTrackPosition&) const = default;
};

constexpr auto describe(wire::Tag<AlbumTrackPosition>) {
    using T = AlbumTrackPosition;
    return wire::record<T>("AlbumTrackPosition", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
                           wire::field("artist_ids", &T::artist_ids), wire::field("duration_ms", &T::duration_ms),
                           wire::field("track_number", &T::track_number),
                           wire::field("disc_number", &T::disc_number));
}

// The copy chosen for the position: its file, what it sounds like, when it came
// and how the user rated it.
struct AlbumTrackCopy {
    std::string file_path;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::string> codec;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> channels;
    std::optional<std::string> musical_key;   // the tagged key, else the analysed one
    std::int64_t file_size = 0;
    std::int64_t added_at = 0;
    std::optional<std::int64_t> rating;

    bool operator==(const AlbumTrackCopy&) const = default;
};

constexpr auto describe(wire::Tag<AlbumTrackCopy>) {
    using T = AlbumTrackCopy;
    return wire::record<T>("AlbumTrackCopy", wire::field("file_path", &T::file_path),
                           wire::field("bit_depth", &T::bit_depth), wire::field("sample_rate", &T::sample_rate),
                           wire::field("codec", &T::codec), wire::field("year", &T::year),
                           wire::field("bitrate", &T::bitrate), wire::field("channels", &T::channels),
                           wire::field("musical_key", &T::musical_key), wire::field("file_size", &T::file_size),
                           wire::field("added_at", &T::added_at), wire::field("rating", &T::rating));
}

struct AlbumTrackItem : AlbumTrackPosition, AlbumTrackCopy {
    std::optional<std::string> artwork_path;  // the album's cover, else the track's own
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;

    bool operator==(const AlbumTrackItem&) const = default;
};

struct AlbumDetail {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;  // artist row's name, else the album-artist text
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;            // entries of `tracks`
    std::int64_t total_duration_ms = 0;      // over `tracks`
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    std::optional<std::string> label;        // from the album metadata cache
    std::optional<std::string> release_date;
    std::vector<std::string> genres;
    std::vector<AlbumTrackItem> tracks;    // by disc, then track number
    inventory::DiscLayout completeness;

    bool operator==(const AlbumDetail&) const = default;
};

constexpr auto describe(wire::Tag<AlbumTrackItem>) {
    using T = AlbumTrackItem;
    return wire::record<T>("AlbumTrackItem", wire::embed<AlbumTrackPosition>(),
                           wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x), wire::embed<AlbumTrackCopy>());
}

constexpr auto describe(wire::Tag<AlbumDetail>) {
    using T = AlbumDetail;
    return wire::record<T>(
        "AlbumDetail", wire::field("id", &T::id), wire::field("title", &T::title),
        wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
        wire::field("year", &T::year), wire::field("track_count", &T::track_count),
        wire::field("total_duration_ms", &T::total_duration_ms), wire::field("artwork_path", &T::artwork_path),
        wire::field("artwork_path_1x", &T::artwork_path_1x), wire::field("artwork_path_2x", &T::artwork_path_2x),
        wire::field("label", &T::label), wire::field("release_date", &T::release_date),
        wire::field("genres", &T::genres), wire::field("tracks", &T::tracks),
        wire::field("completeness", &T::completeness));
}

// Fails with "album not found" when no album has the id. Blocking.
tl::expected<AlbumDetail, AppError> get_album_detail(const AppState& state, std::int64_t album_id);

}  // namespace larkspin::library::browse

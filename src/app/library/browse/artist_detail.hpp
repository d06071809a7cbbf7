#pragma once
// One artist as its page shows it: the artist's own artwork, what online
// enrichment cached for it (picture, biography, fans, backdrop), the user's own
// backdrop when one is set and its file is there, the counts of available tracks
// and albums the artist takes part in, and those albums newest first.
//
// An artist takes part in a track it is credited on, and in every track of an
// album it is the album artist of (so a compilation's "Various Artists" has a
// page). The user's overrides of biography and similar artists are not read here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::browse {

struct ArtistAlbumItem {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> year;
    // On another artist's album only the tracks that credit this artist count.
    std::int64_t track_count = 0;
    std::int64_t total_duration_ms = 0;
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;

    bool operator==(const ArtistAlbumItem&) const = default;
};

struct ArtistDetail {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> artwork_path;     // profile artwork folder, not tested
    std::optional<std::string> artwork_path_1x;  // only when the file exists
    std::optional<std::string> artwork_path_2x;
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_path;     // metadata artwork folder, only when it exists
    std::optional<std::string> picture_path_1x;
    std::optional<std::string> picture_path_2x;
    std::optional<std::int64_t> fans_count;
    std::optional<std::string> bio_short;
    std::optional<std::string> bio_full;
    std::optional<std::string> background_url;   // null while the user's own backdrop is shown
    std::optional<std::string> background_path;  // the user's backdrop, else the downloaded one
    bool has_custom_background = false;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
    std::vector<ArtistAlbumItem> albums;             // newest year first, no year last

    bool operator==(const ArtistDetail&) const = default;
};

constexpr auto describe(wire::Tag<ArtistAlbumItem>) {
    using T = ArtistAlbumItem;
    return wire::record<T>("ArtistAlbumItem", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("year", &T::year), wire::field("track_count", &T::track_count),
                           wire::field("total_duration_ms", &T::total_duration_ms),
                           wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x));
}

constexpr auto describe(wire::Tag<ArtistDetail>) {
    using T = ArtistDetail;
    return wire::record<T>(
        "ArtistDetail", wire::field("id", &T::id), wire::field("name", &T::name),
        wire::field("artwork_path", &T::artwork_path), wire::field("artwork_path_1x", &T::artwork_path_1x),
        wire::field("artwork_path_2x", &T::artwork_path_2x), wire::field("picture_url", &T::picture_url),
        wire::field("picture_path", &T::picture_path), wire::field("picture_path_1x", &T::picture_path_1x),
        wire::field("picture_path_2x", &T::picture_path_2x), wire::field("fans_count", &T::fans_count),
        wire::field("bio_short", &T::bio_short), wire::field("bio_full", &T::bio_full),
        wire::field("background_url", &T::background_url), wire::field("background_path", &T::background_path),
        wire::field("has_custom_background", &T::has_custom_background),
        wire::field("track_count", &T::track_count), wire::field("album_count", &T::album_count),
        wire::field("albums", &T::albums));
}

// Fails with "artist not found" when no artist has the id or it takes part in no
// available track. Blocking.
tl::expected<ArtistDetail, AppError> get_artist_detail(const AppState& state, std::int64_t artist_id);

}  // namespace larkspin::library::browse

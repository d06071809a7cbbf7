#pragma once
// The answers of the genre view. Field order is the JSON key order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/library/artwork_page.hpp"
#include "app/library/cover_thumbnails.hpp"
#include "app/library/tracks_with_cover.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::genres {

// One genre of the list with its own cover.
struct GenreListItem : CoverThumbnails {
    std::int64_t id = 0;
    std::string name;
    std::int64_t track_count = 0;
    bool operator==(const GenreListItem&) const = default;
};

constexpr auto describe(wire::Tag<GenreListItem>) {
    using T = GenreListItem;
    return wire::record<T>("GenreListItem", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("track_count", &T::track_count), wire::embed<CoverThumbnails>());
}

using GenrePage = ArtworkPage<GenreListItem>;

// One genre with its own cover (never a track's) and its available tracks.
struct GenreDetail : TracksWithCover {
    std::int64_t id = 0;
    std::string name;
};

constexpr auto describe(wire::Tag<GenreDetail>) {
    using T = GenreDetail;
    return wire::record<T>("GenreDetail", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::embed<TracksWithCover>());
}

}  // namespace larkspin::library::genres

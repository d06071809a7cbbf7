#pragma once
// The answers of the year view. Field order is the JSON key order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/library/artwork_page.hpp"
#include "app/library/cover_thumbnails.hpp"
#include "app/library/tracks_with_cover.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::years {

// One release year (none: the tracks without a usable year) with the cover of
// its album with the most tracks.
struct YearListItem : CoverThumbnails {
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
    bool operator==(const YearListItem&) const = default;
};

constexpr auto describe(wire::Tag<YearListItem>) {
    using T = YearListItem;
    return wire::record<T>("YearListItem", wire::field("year", &T::year), wire::field("track_count", &T::track_count),
                           wire::field("album_count", &T::album_count), wire::embed<CoverThumbnails>());
}

using YearPage = ArtworkPage<YearListItem>;

// The tracks of one release year and the cover of its album with the most tracks.
struct YearDetail : TracksWithCover {
    std::optional<std::int64_t> year;  // as asked
};

constexpr auto describe(wire::Tag<YearDetail>) {
    using T = YearDetail;
    return wire::record<T>("YearDetail", wire::field("year", &T::year), wire::embed<TracksWithCover>());
}

}  // namespace larkspin::library::years

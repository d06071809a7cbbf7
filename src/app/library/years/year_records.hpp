#pragma once
// The answers of the year view. Field order is the JSON key order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/library/artwork_page.hpp"
#include "app/library/cover_thumbnails.hpp"
#include "core/artwork/track_paths.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::years {

// One release year (none: the tracks without a usable year) with the cover of
// its album with the most tracks.
struct YearRow : CoverThumbnails {
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
    bool operator==(const YearRow&) const = default;
};

constexpr auto describe(wire::Tag<YearRow>) {
    using T = YearRow;
    return wire::record<T>("YearRow", wire::field("year", &T::year), wire::field("track_count", &T::track_count),
                           wire::field("album_count", &T::album_count), wire::embed<CoverThumbnails>());
}

using YearPage = ArtworkPage<YearRow>;

struct YearDetail {
    std::optional<std::int64_t> year;  // as asked
    std::int64_t track_count = 0;
    std::int64_t total_duration_ms = 0;
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    std::vector<TrackWithPathsDto> tracks;
};

constexpr auto describe(wire::Tag<YearDetail>) {
    using T = YearDetail;
    return wire::record<T>("YearDetail", wire::field("year", &T::year), wire::field("track_count", &T::track_count),
                           wire::field("total_duration_ms", &T::total_duration_ms),
                           wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x), wire::field("tracks", &T::tracks));
}

}  // namespace larkspin::library::years

#include "core/artwork/track_thumbnail_flags.hpp"

#include <utility>

namespace larkspin::track {

TrackWithThumbnailFlags with_thumbnail_flags(TrackDto row, const thumbnails::ThumbnailIndex& index) {
    TrackWithThumbnailFlags out{std::move(row)};
    if (out.track.artwork_hash) {
        const auto [small, large] = index.thumbnail_paths(*out.track.artwork_hash);
        out.artwork_has_1x = small.has_value();
        out.artwork_has_2x = large.has_value();
    }
    return out;
}

}  // namespace larkspin::track

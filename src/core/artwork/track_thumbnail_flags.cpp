/*
 * Pairs a track row with thumbnail flags looked up in an index.
 */
#include "core/artwork/track_thumbnail_flags.hpp"

#include <tuple>
#include <utility>

namespace larkspin::track {

TrackWithThumbnailFlags with_thumbnail_flags(TrackDto row, const thumbnails::ThumbnailIndex& index) {
    TrackWithThumbnailFlags out{std::move(row)};
    // Read through out.track, since row was already moved from.
    if (out.track.artwork_hash) {
        std::tie(out.artwork_has_1x, out.artwork_has_2x) = index.thumbnail_flags(*out.track.artwork_hash);
    }
    return out;
}

}  // namespace larkspin::track

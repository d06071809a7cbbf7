#pragma once
// The per-row step of a track listing: which thumbnails of the row's artwork
// exist, answered from the listing's one ThumbnailIndex.
#include "core/artwork/thumbnail_index.hpp"
#include "core/repository/track_dto.hpp"

namespace larkspin::track {

// A listed track row with its two thumbnail flags (the row read from the
// database carries neither).
struct TrackWithThumbnailFlags {
    TrackDto track;
    bool artwork_has_1x = false;  // the 64-pixel thumbnail exists
    bool artwork_has_2x = false;  // the 128-pixel thumbnail exists

    bool operator==(const TrackWithThumbnailFlags&) const = default;
};

// Both flags false without an artwork hash. The paths themselves are not kept.
TrackWithThumbnailFlags with_thumbnail_flags(TrackDto row, const thumbnails::ThumbnailIndex& index);

}  // namespace larkspin::track

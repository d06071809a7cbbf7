#pragma once
// The album that represents a set of tracks (the year detail's cover): among
// the tracks that have both an album and artwork, the album with the most such
// tracks, the smaller album id on equal counts; its first such track in list
// order carries the cover.
#include <cstdint>
#include <map>
#include <vector>

#include "core/artwork/track_paths.hpp"
#include "core/repository/track_dto.hpp"

namespace larkspin::library {

namespace years {

// The one algorithm; `has_artwork` says which tracks take part. Pure.
template <class Track, class HasArtwork>
const Track* top_album_of(const std::vector<Track>& tracks, HasArtwork has_artwork) {
    struct Tally {
        std::size_t count = 0;
        const Track* first = nullptr;
    };
    std::map<std::int64_t, Tally> albums;  // ascending ids: the first best wins a tie
    for (const Track& track : tracks) {
        if (!track.album_id || !has_artwork(track)) continue;
        Tally& tally = albums[*track.album_id];
        if (tally.first == nullptr) tally.first = &track;
        ++tally.count;
    }
    const Tally* best = nullptr;
    for (const auto& [id, tally] : albums) {
        if (best == nullptr || tally.count > best->count) best = &tally;
    }
    return best == nullptr ? nullptr : best->first;
}

// Over track rows: the tracks with an artwork hash take part. Null when none.
const TrackDto* top_album_track(const std::vector<TrackDto>& tracks);

}  // namespace years

namespace year_detail {

// Over the expanded detail list: the tracks with an artwork path take part.
// Null when none.
const TrackView* pick_cover_track(const std::vector<TrackView>& tracks);

}  // namespace year_detail

}  // namespace larkspin::library

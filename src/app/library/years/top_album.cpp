/*
 * Applies one tally to two track types that differ in the field showing artwork; the result points
 * into the caller's vector and lives no longer than it.
 */
#include "app/library/years/top_album.hpp"

namespace larkspin::library {

const TrackDto* years::top_album_track(const std::vector<TrackDto>& tracks) {
    return top_album_of(tracks, [](const TrackDto& t) { return t.artwork_hash.has_value(); });
}

const TrackView* year_detail::pick_cover_track(const std::vector<TrackView>& tracks) {
    return years::top_album_of(tracks, [](const TrackView& t) { return t.artwork_path.has_value(); });
}

}  // namespace larkspin::library

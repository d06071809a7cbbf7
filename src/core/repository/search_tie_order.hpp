#pragma once
#include <string_view>

namespace larkspin {

// The last keys of the track searches' LIKE and filter orders, after the keys
// that the user sees (title, or artist, album, disc, track and title): tracks
// equal in those keys come in the order of the available-tracks-by-album index,
// which is the order the searches have always answered them in, and the id
// makes the order total whatever plan the statement gets.
inline constexpr std::string_view kTrackSearchTieOrder =
    "t.album_id, t.library_id, t.duration_ms, t.bit_depth, t.sample_rate, t.added_at, t.id";

}  // namespace larkspin

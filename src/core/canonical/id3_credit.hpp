#pragma once
// The artist credit of an ID3v2 tag: the user text frames whose description is
// "artists" (any ASCII case) against the "TPE1" values, the frames winning only
// with strictly more names, so that the tag reader's items and a tag read by our
// own code choose the same credit.
#include <span>
#include <string>
#include <vector>

#include "core/canonical/credits.hpp"
#include "core/io/id3_frames.hpp"

namespace larkspin::canonical {

// The chosen credit with the MusicBrainz ids `ids` paired to its names where
// they line up. Of "TPE1" only the first frame counts; every "artists" frame does.
TagArtistCredit best_id3_artist_credit(std::span<const io::id3_frames::Frame> frames,
                                       const std::vector<std::string>& ids);

}  // namespace larkspin::canonical

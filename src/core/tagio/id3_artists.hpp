#pragma once
// The lead artists of an ID3v2 tag, one rule for every reader of ID3v2 frames
// (the scanner's credits, the DSD metadata reader): the user text frames whose
// description is "artists" (any ASCII case) against the "TPE1" values, the
// frames winning only with strictly more names.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/canonical/credits.hpp"
#include "core/io/id3_frames.hpp"

namespace larkspin::tagio {

// The chosen credit with the MusicBrainz ids `ids` paired to its names where
// they line up.
canonical::TagArtistCredit best_id3_artist_credit(std::span<const io::id3_frames::Frame> frames,
                                                  const std::vector<std::string>& ids);

}  // namespace larkspin::tagio

namespace larkspin::id3 {

// The names of that credit joined with "; "; none when the tag names no artist.
std::optional<std::string> lead_artists(std::span<const io::id3_frames::Frame> frames);

}  // namespace larkspin::id3

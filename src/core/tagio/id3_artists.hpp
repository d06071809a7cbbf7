#pragma once
// The lead artists of an ID3v2 tag, one rule for every reader of ID3v2 frames
// (the scanner's credits, the DSD metadata reader): the credit choice of
// canonical::best_id3_artist_credit, its names joined.
#include <optional>
#include <span>
#include <string>

#include "core/io/id3_frames.hpp"

namespace larkspin::id3 {

// The names of that credit joined with "; "; none when the tag names no artist.
std::optional<std::string> lead_artists(std::span<const io::id3_frames::Frame> frames);

}  // namespace larkspin::id3

#pragma once
// Ratings of the tag formats that store them their own way: ID3v2 popularimeter
// ("POPM") frames and MP4 rating atoms.
#include <string_view>

#include "core/scanner/extra_tags/extra_tags.hpp"

namespace larkspin::scanner::extra_tags {

// Whether an MP4 atom, by its key in the tag model, holds a rating: "rate", or a
// freeform atom ("----:" mean ":" name) named "rating" in any ASCII case. The
// MP4 rating writer removes existing rating atoms by the same test.
bool is_rating_atom(std::string_view atom_key);

// No ID3v2 tag or no "POPM" frame: not applicable. Otherwise the first non-zero
// rating of a frame without an e-mail (the listener's own rating), else the first
// non-zero rating of any frame, else none found.
FormatRating id3v2_rating(const Tag* id3v2);

// No "ilst" or no rating atom: not applicable. Otherwise the first freeform
// "rating" atom, else the first "rate" atom; its first text value that reads as a
// rating number gives the rating, else none found.
FormatRating mp4_rating(const Tag* ilst);

}  // namespace larkspin::scanner::extra_tags

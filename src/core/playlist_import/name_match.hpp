#pragma once
// The forms in which imported names are compared with the library's: case,
// Latin accents, punctuation and the ways an artist credit names several artists
// do not keep a track from being found.
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::playlist_import {

// Lower-case, "&" read as the word "and", Latin diacritics folded, every run of
// punctuation and white space one space between words. Empty when no word is left.
std::string normalize_name(std::string_view name);

// True when one name is the other followed by a space and "ft", "and", "with",
// "feat" or "featuring" as a whole word.
bool differs_by_featuring(std::string_view a, std::string_view b);

// normalize_name of the whole credit and of every piece it falls into when cut at
// the usual separators of several artists; no empty piece, no repeat.
std::vector<std::string> artist_variants(std::string_view credit);

}  // namespace larkspin::playlist_import

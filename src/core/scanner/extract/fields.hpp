#pragma once
// The tag fields the scan interprets itself, each read from one tag (the primary
// tag, else the first): album artist, musical key, compilation flag and rating.
// Values are trimmed of Unicode white space; an item that is not text counts as
// absent unless a reader says otherwise. None of them fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extract {

std::optional<std::string> album_artist_text(const Tag& tag);
std::optional<std::string> initial_key(const Tag& tag);

// "true" in any case, or a signed 64-bit decimal that is not 0.
bool is_compilation(const Tag& tag);

// The rating on the 0 to 255 popularimeter scale (1 to 255; none for 0): the
// rating byte of a binary ID3v2 "POPM" item, else the popularimeter text as
// "x|stars|count" or as a plain number (rating_from_number).
std::optional<std::uint8_t> tag_rating(const Tag& tag);

// A number as a rating: 1 to 5 are stars (times 51), 6 and above a percentage
// (capped at 100) of 255, rounded; 0 and text that is not an unsigned 16-bit
// decimal give none.
std::optional<std::uint8_t> rating_from_number(std::string_view text);

}  // namespace larkspin::scanner::extract

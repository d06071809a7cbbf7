#pragma once
// The artist picture worth showing: the largest one Deezer names that is not its
// grey placeholder.
#include <optional>
#include <string>

#include "core/deezer/records.hpp"

namespace larkspin::deezer {

// picture_xl, picture_big, picture_medium, picture_small: the first present and
// not a placeholder (is_placeholder_picture); none when all four are skipped.
std::optional<std::string> best_picture_url(const DeezerArtistHit& hit);

}  // namespace larkspin::deezer

/*
 * Walks the four picture fields from largest to smallest and returns a copy of the first usable
 * address.
 */
#include "core/deezer/best_picture.hpp"

#include "core/deezer/placeholder_picture.hpp"

namespace larkspin::deezer {

std::optional<std::string> best_picture_url(const DeezerArtistHit& hit) {
    for (const auto* picture : {&hit.picture_xl, &hit.picture_big, &hit.picture_medium, &hit.picture_small})
        if (*picture && !is_placeholder_picture(**picture)) return **picture;
    return std::nullopt;
}

}  // namespace larkspin::deezer

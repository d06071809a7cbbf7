/*
 * Picks the picture address to show for a similar artist and recognises Last.fm's default picture.
 * best_image_url does not filter that picture out, so its result has to be tested with
 * is_placeholder_image separately.
 */
#include "core/metadata/lastfm_pictures.hpp"

#include <array>

namespace larkspin::metadata::lastfm {
namespace {

constexpr std::string_view kLastfmDefaultPicture = "2a96cbd8b46e442fc41c2b86b821562f";
constexpr std::array<std::string_view, 3> kLastfmSizesShown = {"mega", "extralarge", "large"};

}  // namespace

std::optional<std::string> best_image_url(std::span<const LastfmImage> images) {
    // Size outranks list order: given large, an empty mega and extralarge, the extralarge address
    // is returned.
    for (const std::string_view size : kLastfmSizesShown) {
        for (const LastfmImage& image : images) {
            if (image.size == size && !image.text.empty()) return image.text;
        }
    }
    return std::nullopt;
}

bool is_placeholder_image(std::string_view address) {
    return address.find(kLastfmDefaultPicture) != std::string_view::npos;
}

}  // namespace larkspin::metadata::lastfm

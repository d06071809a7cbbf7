#include "platform/media_controls/cover_url.hpp"

#include "core/text/percent.hpp"

namespace larkspin::media_controls {

std::optional<std::string> file_cover_url(const std::filesystem::path& artwork) {
    if (!artwork.is_absolute() || !artwork.has_filename()) return std::nullopt;
    return "file://" + text::percent_encode(artwork.native(), /*keep_slash=*/true);
}

}  // namespace larkspin::media_controls

#include "platform/media_controls/cover_url.hpp"

#include "core/text/percent.hpp"

namespace larkspin::media_controls {

std::optional<std::string> file_cover_url(const std::filesystem::path& artwork) {
    if (!artwork.is_absolute() || !artwork.has_filename()) return std::nullopt;
    return "file://" + text::percent_encode(artwork.native(), /*keep_slash=*/true);
}

std::string server_cover_url(std::uint16_t port, std::string_view key) {
    return "http://127.0.0.1:" + std::to_string(port) + "/artwork/" + std::string(key);
}

}  // namespace larkspin::media_controls

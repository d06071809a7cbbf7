#include "core/artwork/image_signature.hpp"

#include <cstring>
#include <string_view>

namespace larkspin::artwork {

std::optional<ImageFormat> image_format_by_signature(std::span<const std::uint8_t> bytes) noexcept {
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (starts("\xff\xd8\xff")) return ImageFormat::Jpeg;
    if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
    if (starts("RIFF") && starts("WEBP", 8)) return ImageFormat::Webp;
    return std::nullopt;
}

}  // namespace larkspin::artwork

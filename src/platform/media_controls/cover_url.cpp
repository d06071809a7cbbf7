#include "platform/media_controls/cover_url.hpp"

namespace larkspin::media_controls {
namespace {

bool cover_url_keeps(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::optional<std::string> file_cover_url(const std::filesystem::path& artwork) {
    if (!artwork.is_absolute() || !artwork.has_filename()) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : artwork.native()) {
        if (cover_url_keeps(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

}  // namespace larkspin::media_controls

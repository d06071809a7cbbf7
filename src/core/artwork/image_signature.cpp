/*
 * Tells picture formats apart by fixed byte patterns at the start of the data. One signature test
 * serves the four ImageFormat kinds and the extension lookup built on it; bitmap and TIFF have
 * tests of their own. Lengths are checked before reading, so short or empty input is no match.
 */
#include "core/artwork/image_signature.hpp"

#include <algorithm>
#include <array>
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

std::optional<std::string_view> image_extension_for_bytes(std::span<const std::uint8_t> bytes) noexcept {
    // Unrecognised bytes are folded into Gif, so both reach the none below.
    switch (image_format_by_signature(bytes).value_or(ImageFormat::Gif)) {
        case ImageFormat::Jpeg: return "jpg";
        case ImageFormat::Png: return "png";
        case ImageFormat::Webp: return "webp";
        case ImageFormat::Gif: break;
    }
    return std::nullopt;
}

bool has_bmp_header(std::span<const std::uint8_t> bytes) noexcept {
    constexpr std::size_t kFileHeader = 14;
    // At least 18 bytes, since le32(14) reads bytes 14 to 17.
    if (bytes.size() < kFileHeader + 4 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    const std::uint32_t info = le32(kFileHeader);
    constexpr std::array<std::uint32_t, 7> kInfoHeaderSizes{12, 40, 52, 56, 64, 108, 124};
    if (std::find(kInfoHeaderSizes.begin(), kInfoHeaderSizes.end(), info) == kInfoHeaderSizes.end()) return false;
    // With a 40-byte info header, the pixel offset stored at byte 10 must be at least 54.
    return le32(10) >= kFileHeader + info;
}

bool has_tiff_header(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 4) return false;
    // The version is 16 bits in the file's own order, 2A 00 after II but 00 2A after MM, so its
    // high byte must be zero here.
    const bool little = bytes[0] == 'I' && bytes[1] == 'I' && bytes[3] == 0;
    const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0;
    // 42 marks classic TIFF, 43 BigTIFF.
    const std::uint8_t version = little ? bytes[2] : bytes[3];
    return (little || big) && (version == 42 || version == 43);
}

}  // namespace larkspin::artwork

/*
 * Reads a picture's width, height, bits per pixel and palette size from its header bytes, without
 * decoding pixels. The leading signature selects one parser, which reads fields at the offsets its
 * format fixes. Data that is unknown, too short or malformed gives an empty result. The pic_
 * number readers check no lengths, so a parser must test the size before calling them.
 */
#include "core/artwork/picture_info.hpp"

#include <cstring>

namespace larkspin::artwork {

namespace {

using PicBytes = std::span<const std::uint8_t>;

std::uint32_t pic_be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t pic_be32(const std::uint8_t* p) { return (pic_be16(p) << 16) | pic_be16(p + 2); }
std::uint32_t pic_le16(const std::uint8_t* p) { return (std::uint32_t{p[1]} << 8) | p[0]; }
std::uint32_t pic_le24(const std::uint8_t* p) { return pic_le16(p) | (std::uint32_t{p[2]} << 16); }
std::uint32_t pic_le32(const std::uint8_t* p) { return pic_le16(p) | (pic_le16(p + 2) << 16); }

bool pic_starts_with(PicBytes bytes, std::size_t at, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

// Bits per pixel of each PNG colour type: grey, -, RGB, palette (RGB entries),
// grey with alpha, -, RGB with alpha.
constexpr std::uint32_t kPngChannels[] = {1, 0, 3, 3, 2, 0, 4};

PictureInfo png_info(PicBytes b) {
    // 33 bytes hold the 8-byte signature and the whole IHDR chunk: length, type, 13 bytes of data
    // and checksum.
    if (b.size() < 33 || !pic_starts_with(b, 12, "IHDR")) return {};
    const std::uint8_t colour_type = b[25];
    if (colour_type >= std::size(kPngChannels) || kPngChannels[colour_type] == 0) return {};
    PictureInfo info{pic_be32(b.data() + 16), pic_be32(b.data() + 20), 0, 0};
    if (colour_type != 3) {
        // Bits per sample times samples: 8-bit RGB with alpha gives 8 * 4 = 32.
        info.depth = b[24] * kPngChannels[colour_type];
        return info;
    }
    // A palette's entries are always 8-bit RGB, whatever the index width.
    info.depth = 24;
    for (std::size_t at = 8; at + 8 <= b.size();) {
        const std::uint32_t length = pic_be32(b.data() + at);
        if (pic_starts_with(b, at + 4, "PLTE")) {
            // Each entry takes three bytes, so a 768-byte chunk means 256 colours.
            info.colours = length / 3;
            break;
        }
        // The palette must precede the pixel data, so the search ends at IDAT. The loop condition
        // keeps the subtraction from wrapping.
        if (pic_starts_with(b, at + 4, "IDAT") || length > b.size() - at - 8) break;
        // Length, type and checksum add 12 bytes to the data: IHDR at 8 with 13 bytes leads to 33.
        at += 12 + std::size_t{length};
    }
    return info;
}

// The three codes left out lie in the same range but carry tables or are reserved, not frame
// dimensions.
bool is_jpeg_frame_marker(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

PictureInfo jpeg_info(PicBytes b) {
    for (std::size_t at = 2; at + 4 <= b.size();) {
        if (b[at] != 0xFF) return {};
        const std::uint8_t marker = b[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes; step over one at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Markers without a length: start of image, restarts, temporary.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::uint32_t length = pic_be16(b.data() + at + 2);
        if (is_jpeg_frame_marker(marker)) {
            if (at + 10 > b.size()) return {};
            // Height is stored before width. Depth is sample precision times components, such as 8
            // * 3 = 24.
            return {pic_be16(b.data() + at + 7), pic_be16(b.data() + at + 5), std::uint32_t{b[at + 4]} * b[at + 9], 0};
        }
        // Once the scan or the end of the image is reached, no frame header was found. A length
        // counts its own two bytes, so less than 2 is malformed.
        if (marker == 0xD9 || marker == 0xDA || length < 2) return {};
        at += 2 + std::size_t{length};
    }
    return {};
}

PictureInfo gif_info(PicBytes b) {
    if (b.size() < 13) return {};
    const bool has_table = (b[10] & 0x80) != 0;
    // The low three bits hold the table size as a power of two less one: 7 gives 1 << 8 = 256
    // colours.
    return {pic_le16(b.data() + 6), pic_le16(b.data() + 8), 24, has_table ? 1u << ((b[10] & 0x07) + 1) : 0};
}

PictureInfo bmp_info(PicBytes b) {
    if (b.size() < 26) return {};
    const std::uint32_t header = pic_le32(b.data() + 14);
    // The 12-byte header has 16-bit dimensions and no colour count.
    if (header == 12) return {pic_le16(b.data() + 18), pic_le16(b.data() + 20), pic_le16(b.data() + 24), 0};
    if (header < 40 || b.size() < 50) return {};
    const auto height = static_cast<std::int32_t>(pic_le32(b.data() + 22));
    const std::uint32_t depth = pic_le16(b.data() + 28);
    std::uint32_t colours = pic_le32(b.data() + 46);
    // A stored count of zero stands for the full table, 256 entries at 8 bits.
    if (depth <= 8 && colours == 0) colours = 1u << depth;
    if (depth > 8) colours = 0;
    // A negative height marks rows stored from the top down. Negating as unsigned keeps the lowest
    // 32-bit value from overflowing.
    const std::uint32_t rows = height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
    return {pic_le32(b.data() + 18), rows, depth, colours};
}

PictureInfo webp_info(PicBytes b) {
    // The extended header stores each side less one in 24 bits, so 1919 means 1920.
    if (pic_starts_with(b, 12, "VP8X") && b.size() >= 30)
        return {pic_le24(b.data() + 24) + 1, pic_le24(b.data() + 27) + 1, 32, 0};
    if (pic_starts_with(b, 12, "VP8L") && b.size() >= 25 && b[20] == 0x2F) {
        const std::uint32_t bits = pic_le32(b.data() + 21);
        // Width and height less one are packed into 14 bits each, width lowest.
        return {(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, 32, 0};
    }
    // The three bytes compared are the key frame start code. The mask drops the two scaling bits
    // above each 14-bit side, which is stored as it is.
    if (pic_starts_with(b, 12, "VP8 ") && b.size() >= 30 && b[23] == 0x9D && b[24] == 0x01 && b[25] == 0x2A)
        return {pic_le16(b.data() + 26) & 0x3FFF, pic_le16(b.data() + 28) & 0x3FFF, 24, 0};
    return {};
}

}  // namespace

PictureInfo picture_info(std::span<const std::uint8_t> bytes) noexcept {
    if (pic_starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) return png_info(bytes);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return jpeg_info(bytes);
    if (pic_starts_with(bytes, 0, "GIF87a") || pic_starts_with(bytes, 0, "GIF89a")) return gif_info(bytes);
    if (pic_starts_with(bytes, 0, "BM")) return bmp_info(bytes);
    // RIFF also wraps other kinds of data, so the form type at offset 8 must match too.
    if (pic_starts_with(bytes, 0, "RIFF") && pic_starts_with(bytes, 8, "WEBP")) return webp_info(bytes);
    return {};
}

}  // namespace larkspin::artwork

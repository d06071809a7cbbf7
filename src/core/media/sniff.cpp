#include "core/media/sniff.hpp"

#include <cstring>

#include "core/io/byte_order.hpp"

namespace larkspin::media {
namespace {

using Bytes = std::span<const std::uint8_t>;
using MimePair = std::pair<std::string_view, std::string_view>;

constexpr std::uint32_t kMaxSide = 8192;

bool starts_with(Bytes bytes, std::string_view magic, std::size_t at = 0) {
    if (bytes.size() < at + magic.size()) return false;
    return std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// An MPEG audio frame header, with the combinations a real frame never has
// refused: 0xFFFE is a UTF-16 byte-order mark, layer 00 and version 01 are
// reserved, bit-rate index 15 and sample-rate index 3 are invalid.
bool looks_like_mpeg_frame(Bytes b) {
    if (b[0] != 0xFF || b[1] < 0xE0 || b[1] == 0xFE) return false;
    const unsigned layer = (b[1] >> 1) & 0x03;
    const unsigned version = (b[1] >> 3) & 0x03;
    const unsigned sample_rate = (b[2] >> 2) & 0x03;
    return layer != 0 && version != 1 && b[2] < 0xF0 && sample_rate != 3;
}

using io::be16;
using io::be32;
using io::le16;
using io::le24;
using io::le32;

struct Size {
    std::uint32_t width = 0, height = 0;
};

std::uint32_t crc32(Bytes bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (auto byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool png_depth_fits_colour(unsigned depth, unsigned colour) {
    switch (colour) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// The IHDR chunk must come first; its checksum and fields are checked so that a
// damaged header is not taken for a usable image.
std::optional<Size> png_size(Bytes b) {
    constexpr std::size_t kIhdr = 8;  // after the signature
    if (b.size() < kIhdr + 8 + 13 + 4) return std::nullopt;
    if (be32(b, kIhdr) != 13 || !starts_with(b, "IHDR", kIhdr + 4)) return std::nullopt;
    if (crc32(b.subspan(kIhdr + 4, 4 + 13)) != be32(b, kIhdr + 8 + 13)) return std::nullopt;
    const std::size_t at = kIhdr + 8;
    const Size size{be32(b, at), be32(b, at + 4)};
    if (size.width > 0x7FFFFFFFu || size.height > 0x7FFFFFFFu) return std::nullopt;
    if (!png_depth_fits_colour(b[at + 8], b[at + 9])) return std::nullopt;
    if (b[at + 10] != 0 || b[at + 11] != 0 || b[at + 12] > 1) return std::nullopt;
    return size;
}

bool is_jpeg_frame_marker(std::uint8_t marker) {
    // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments after SOI up to the first frame header. Scan data
// or the end of the image before a frame header means there is none.
std::optional<Size> jpeg_size(Bytes b) {
    std::size_t pos = 2;
    while (true) {
        if (pos >= b.size() || b[pos] != 0xFF) return std::nullopt;
        while (pos < b.size() && b[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= b.size()) return std::nullopt;
        const std::uint8_t marker = b[pos++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
        if (pos + 2 > b.size()) return std::nullopt;
        const std::uint32_t length = be16(b, pos);
        if (length < 2 || pos + length > b.size()) return std::nullopt;
        if (is_jpeg_frame_marker(marker)) {
            if (length < 8) return std::nullopt;
            // precision (1), height (2), width (2), component count (1)
            return Size{be16(b, pos + 5), be16(b, pos + 3)};
        }
        pos += length;
    }
}

std::optional<Size> gif_size(Bytes b) {
    if (b.size() < 13) return std::nullopt;  // header and logical screen descriptor
    return Size{le16(b, 6), le16(b, 8)};
}

// The first chunk of a WebP file: a lossy frame ("VP8 "), a lossless one
// ("VP8L") or the extended header ("VP8X") with the canvas size.
std::optional<Size> webp_size(Bytes b) {
    constexpr std::size_t kChunk = 12;
    if (b.size() < kChunk + 8) return std::nullopt;
    const std::uint32_t chunk_size = le32(b, kChunk + 4);
    const std::size_t data = kChunk + 8;
    const std::size_t available = b.size() - data;
    if (starts_with(b, "VP8 ", kChunk)) {
        if (chunk_size < 10 || available < 10) return std::nullopt;
        const bool key_frame = (b[data] & 0x01) == 0;
        if (!key_frame || b[data + 3] != 0x9D || b[data + 4] != 0x01 || b[data + 5] != 0x2A) return std::nullopt;
        return Size{le16(b, data + 6) & 0x3FFF, le16(b, data + 8) & 0x3FFF};
    }
    if (starts_with(b, "VP8L", kChunk)) {
        if (chunk_size < 5 || available < 5 || b[data] != 0x2F) return std::nullopt;
        const std::uint32_t bits = le32(b, data + 1);
        if ((bits >> 29) != 0) return std::nullopt;  // version must be 0
        return Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (starts_with(b, "VP8X", kChunk)) {
        if (chunk_size < 10 || available < 10) return std::nullopt;
        return Size{le24(b, data + 4) + 1, le24(b, data + 7) + 1};
    }
    return std::nullopt;
}

std::optional<Size> image_size(Bytes b) {
    if (starts_with(b, "\x89PNG\r\n\x1a\n")) return png_size(b);
    if (starts_with(b, "\xFF\xD8\xFF")) return jpeg_size(b);
    if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return gif_size(b);
    if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return webp_size(b);
    return std::nullopt;
}

}  // namespace

std::optional<MimePair> audio_mime_for_extension(Bytes head) noexcept {
    if (head.size() < 2) return std::nullopt;
    if (head.size() >= 3 && (starts_with(head, "ID3") || looks_like_mpeg_frame(head)))
        return MimePair{"mp3", "audio/mpeg"};
    if (head.size() >= 12) {
        if (starts_with(head, "ftyp", 4)) return MimePair{"m4a", "audio/mp4"};
        if (starts_with(head, "OggS")) return MimePair{"ogg", "audio/ogg"};
        if (starts_with(head, "fLaC")) return MimePair{"flac", "audio/flac"};
        if (starts_with(head, "RIFF")) {
            if (starts_with(head, "WAVE", 8)) return MimePair{"wav", "audio/wav"};
            return std::nullopt;
        }
    } else if (head.size() >= 4) {
        if (starts_with(head, "OggS")) return MimePair{"ogg", "audio/ogg"};
        if (starts_with(head, "fLaC")) return MimePair{"flac", "audio/flac"};
    }
    if (head[0] == 0xFF && (head[1] & 0xF6) == 0xF0) return MimePair{"aac", "audio/aac"};
    return std::nullopt;
}

bool image_dimensions(Bytes image) noexcept {
    const auto size = image_size(image);
    if (!size || size->width == 0 || size->height == 0) return false;
    return size->width <= kMaxSide && size->height <= kMaxSide;
}

}  // namespace larkspin::media

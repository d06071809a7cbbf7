/*
 * Turns the bytes of a Windows or OS/2 bitmap into top-to-bottom RGB rows in two passes. The first
 * reads the header into a BmpLayout and checks that palette and pixel rows lie inside the bytes;
 * the second walks the rows with plain pointers and itself checks only the palette index. A new
 * variant therefore has to be admitted in read_bmp_layout before the pixel loop may touch it.
 * Failures come back as short texts, and nothing is kept between calls.
 */
#include "core/artwork/bmp_decode.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "core/artwork/image_signature.hpp"

namespace larkspin::artwork {
namespace {

constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::uint32_t kBmpCoreHeaderBytes = 12;  // OS/2: 16-bit sides, 3-byte palette entries
constexpr std::uint32_t kBmpUncompressed = 0;
constexpr std::uint32_t kBmpBitFields = 3;  // channel masks follow the 40-byte header
// Far above any cover; keeps every size below in 64-bit arithmetic.
constexpr std::uint32_t kBmpMaxSide = 1U << 16;
// Besides, a 1-bit bitmap's pixels take 24 times its size once decoded, so the
// file's own size is no bound: the count of pixels (kBmpMaxPixels) is.


struct BmpLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint16_t bits = 0;
    std::size_t pixels_at = 0;
    std::size_t palette_at = 0;
    std::size_t palette_entry = 4;
    // Number of entries a pixel may index; stays 0 for 24 and 32 bits, which carry their colours
    // in the pixels.
    std::size_t palette_size = 0;
};

// Little-endian whatever the host's byte order. Neither this reader nor the next checks its range,
// so the caller has to know that the last byte read exists.
std::uint16_t bmp_le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t bmp_le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

tl::expected<BmpLayout, std::string> read_bmp_layout(std::span<const std::uint8_t> bytes) {
    if (!has_bmp_header(bytes)) return tl::unexpected(std::string("not a bitmap"));
    const std::uint32_t info = bmp_le32(bytes, kBmpFileHeaderBytes);
    if (bytes.size() < kBmpFileHeaderBytes + info) return tl::unexpected(std::string("cut-short bitmap header"));
    BmpLayout layout;
    layout.pixels_at = bmp_le32(bytes, 10);
    layout.palette_at = kBmpFileHeaderBytes + info;
    std::uint32_t compression = kBmpUncompressed;
    std::uint32_t colours = 0;
    std::uint16_t planes = 0;
    if (info == kBmpCoreHeaderBytes) {
        layout.width = bmp_le16(bytes, 18);
        layout.height = bmp_le16(bytes, 20);
        planes = bmp_le16(bytes, 22);
        layout.bits = bmp_le16(bytes, 24);
        layout.palette_entry = 3;
    } else {
        const auto width = static_cast<std::int32_t>(bmp_le32(bytes, 18));
        const auto height = static_cast<std::int32_t>(bmp_le32(bytes, 22));
        // A negative height marks rows stored top to bottom. The smallest 32-bit value is refused
        // because its absolute value does not fit in the type.
        if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
            return tl::unexpected(std::string("bitmap without pixels"));
        layout.width = static_cast<std::uint32_t>(width);
        layout.top_down = height < 0;
        layout.height = static_cast<std::uint32_t>(std::abs(height));
        planes = bmp_le16(bytes, 26);
        layout.bits = bmp_le16(bytes, 28);
        compression = bmp_le32(bytes, 30);
        colours = bmp_le32(bytes, 46);
    }
    if (layout.width == 0 || layout.height == 0) return tl::unexpected(std::string("bitmap without pixels"));
    if (layout.width > kBmpMaxSide || layout.height > kBmpMaxSide ||
        static_cast<std::uint64_t>(layout.width) * layout.height > kBmpMaxPixels)
        return tl::unexpected(std::string("bitmap too large"));
    // 32 bits with masks in the plain blue, green, red byte order read as uncompressed.
    if (compression == kBmpBitFields && layout.bits == 32 && bytes.size() >= 66 && bmp_le32(bytes, 54) == 0x00ff0000 &&
        bmp_le32(bytes, 58) == 0x0000ff00 && bmp_le32(bytes, 62) == 0x000000ff)
        compression = kBmpUncompressed;
    if (planes != 1 || compression != kBmpUncompressed) return tl::unexpected(std::string("unsupported bitmap variant"));
    constexpr std::array<std::uint16_t, 5> kBits{1, 4, 8, 24, 32};
    if (std::find(kBits.begin(), kBits.end(), layout.bits) == kBits.end())
        return tl::unexpected(std::string("unsupported bitmap variant"));
    if (layout.bits <= 8) {
        const std::size_t most = std::size_t{1} << layout.bits;
        // A count of 0 stands for the full table, and a larger one is cut to it: 2, 16 or 256
        // entries for 1, 4 or 8 bits.
        layout.palette_size = colours == 0 || colours > most ? most : colours;
        // With a 40-byte header and 256 four-byte entries the palette ends at 14 + 40 + 1024 =
        // 1078, so the pixels may start no earlier. The check on pixels_at below then also keeps
        // the palette inside the file.
        if (layout.palette_at + layout.palette_size * layout.palette_entry > layout.pixels_at)
            return tl::unexpected(std::string("bitmap palette overlaps its pixels"));
    }
    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, 12 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(layout.width) * layout.bits + 31) / 32 * 4;
    // pixels_at is compared first so that the subtraction cannot wrap.
    if (layout.pixels_at > bytes.size() || stride * layout.height > bytes.size() - layout.pixels_at)
        return tl::unexpected(std::string("cut-short bitmap"));
    return layout;
}

}  // namespace

tl::expected<BmpPixels, std::string> decode_bmp(std::span<const std::uint8_t> bytes, const std::stop_token& stop) {
    auto layout = read_bmp_layout(bytes);
    if (!layout) return tl::unexpected(std::move(layout.error()));
    const BmpLayout& l = *layout;
    const std::size_t stride = (static_cast<std::size_t>(l.width) * l.bits + 31) / 32 * 4;
    BmpPixels out{l.width, l.height, std::vector<std::uint8_t>(static_cast<std::size_t>(l.width) * l.height * 3)};
    for (std::uint32_t y = 0; y < l.height; ++y) {
        if (stop.stop_requested()) return tl::unexpected(std::string(kBmpStopped));
        // Bottom-up files hold the last row first: of 3 rows, output row 0 comes from stored row
        // 2.
        const std::uint32_t stored = l.top_down ? y : l.height - 1 - y;
        const std::uint8_t* row = bytes.data() + l.pixels_at + stored * stride;
        std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(y) * l.width * 3;
        for (std::uint32_t x = 0; x < l.width; ++x, dst += 3) {
            if (l.bits >= 24) {
                const std::uint8_t* px = row + static_cast<std::size_t>(x) * (l.bits / 8);
                dst[0] = px[2];
                dst[1] = px[1];
                dst[2] = px[0];
                continue;
            }
            const std::size_t bit = static_cast<std::size_t>(x) * l.bits;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, so
            // byte 1 is shifted by 8 - 4 - 4 = 0 and the mask 15 keeps its low half.
            const unsigned shift = 8 - l.bits - static_cast<unsigned>(bit % 8);
            const std::size_t index = (row[bit / 8] >> shift) & ((1U << l.bits) - 1);
            // A palette may be shorter than the bit depth allows, for instance 10 entries at 4
            // bits, so an index of 12 has no entry to read.
            if (index >= l.palette_size) return tl::unexpected(std::string("bitmap colour outside its palette"));
            const std::uint8_t* entry = bytes.data() + l.palette_at + index * l.palette_entry;
            dst[0] = entry[2];
            dst[1] = entry[1];
            dst[2] = entry[0];
        }
    }
    return out;
}

}  // namespace larkspin::artwork

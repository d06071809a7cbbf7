/*
 * Parses the header of one Ogg page from a source and computes page checksums. The header read
 * takes the fixed 27 bytes, then the lacing table whose size the last of them gives, and stops
 * before the body. The checksum is a separate pass over a page already in memory; the header read
 * does not compare it with the stored one.
 */
#include "core/media/ogg_page.hpp"

#include <array>
#include <numeric>

#include "core/io/byte_order.hpp"

namespace larkspin::media {
namespace {

constexpr std::size_t kFixedHeaderLen = 27;

// CRC-32 of the Ogg framing: polynomial 0x04C11DB7, most significant bit first,
// no reflection, initial value and final XOR both 0.
constexpr std::array<std::uint32_t, 256> make_checksum_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

constexpr auto kChecksumTable = make_checksum_table();

}  // namespace

Result<std::optional<OggPage>> read_ogg_page_header(MediaSource& source) {
    std::array<std::uint8_t, kFixedHeaderLen> fixed{};
    OggPage page;
    page.offset = source.position();
    auto got = source.read_exact(fixed);
    if (!got) {
        if (got.error().is_unexpected_eof()) return std::optional<OggPage>();
        return tl::unexpected(got.error());
    }
    const io::ByteView b(fixed);
    // By now the 27 bytes are consumed, so after a mismatch a caller that wants to search on has
    // to seek back itself.
    if (b[0] != 'O' || b[1] != 'g' || b[2] != 'g' || b[3] != 'S' || b[4] != 0) return std::optional<OggPage>();
    page.flags = b[5];
    page.serial = io::le32(b, 14);
    page.lacing.resize(b[26]);
    if (auto r = source.read_exact(page.lacing); !r) {
        if (r.error().is_unexpected_eof()) return std::optional<OggPage>();
        return tl::unexpected(r.error());
    }
    page.header_len = static_cast<std::uint32_t>(kFixedHeaderLen + page.lacing.size());
    // At most 255 lengths of at most 255 each, so the sum cannot pass 65025; lacing {255, 255, 10}
    // gives a body of 520 bytes.
    page.body_len = std::accumulate(page.lacing.begin(), page.lacing.end(), 0u);
    return std::optional<OggPage>(std::move(page));
}

std::uint32_t ogg_page_checksum(std::span<const std::uint8_t> page) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const bool in_field = i >= OggPage::kChecksumAt && i < OggPage::kChecksumAt + 4;
        const std::uint8_t byte = in_field ? 0 : page[i];
        crc = (crc << 8) ^ kChecksumTable[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

}  // namespace larkspin::media

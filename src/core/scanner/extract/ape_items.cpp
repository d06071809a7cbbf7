/*
 * Finds the APEv2 footer, takes the tag's size and item count from it, loads the bytes in front of
 * it and cuts them into items. The footer gives the sizes that the later steps work with, so it is
 * located and read first and its size is checked before a body is allocated. Read failures and a
 * size that does not fit are returned as errors, while a damaged item only ends the list early.
 */
#include "core/scanner/extract/ape_items.hpp"

#include <array>
#include <cstring>

#include "core/io/byte_order.hpp"

namespace larkspin::scanner::extract {
namespace {

constexpr std::size_t kApeFooterSize = 32;
constexpr std::size_t kApeId3v1Size = 128;
// Far above any real tag (covers included); a larger size field is damage.
constexpr std::uint32_t kApeMaxTagSize = 64U * 1024 * 1024;

// Gives false for a short read and an error only when the seek or read fails, so callers can tell
// a truncated file from an I/O fault.
media::Result<bool> ape_read_at(media::ReadSeek& source, std::uint64_t at, std::span<std::uint8_t> out) {
    if (auto moved = source.seek(media::Whence::Start, static_cast<std::int64_t>(at)); !moved)
        return tl::unexpected(moved.error());
    auto got = media::read_fully(source, out);
    if (!got) return tl::unexpected(got.error());
    return *got == out.size();
}

// Where the footer starts: at the very end, or before an ID3v1 tag.
media::Result<std::optional<std::uint64_t>> ape_footer_at(media::ReadSeek& source, std::uint64_t length) {
    std::array<std::uint8_t, kApeFooterSize> footer{};
    for (std::uint64_t tail : {std::uint64_t{0}, std::uint64_t{kApeId3v1Size}}) {
        // Skips a position the file is too short for, which also keeps the next subtraction from
        // wrapping: a 100-byte file is tried at 68 only, since the second place needs 160 bytes.
        if (length < tail + kApeFooterSize) continue;
        const std::uint64_t at = length - tail - kApeFooterSize;
        auto read = ape_read_at(source, at, footer);
        if (!read) return tl::unexpected(read.error());
        if (*read && std::memcmp(footer.data(), "APETAGEX", 8) == 0) return std::optional(at);
    }
    return std::optional<std::uint64_t>{};
}

std::vector<ApeItem> ape_parse_items(const std::vector<std::uint8_t>& body, std::uint32_t count) {
    std::vector<ApeItem> items;
    std::size_t p = 0;
    // The count comes from the file, so the body's length bounds the loop as well. The strict
    // comparison leaves at least one byte after the two fixed fields for the key search.
    for (std::uint32_t i = 0; i < count && p + 8 < body.size(); ++i) {
        const std::uint32_t size = io::le32(body, p);
        const std::uint32_t flags = io::le32(body, p + 4);
        const std::size_t key_at = p + 8;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(body.data() + key_at, 0, body.size() - key_at));
        if (nul == nullptr) break;
        const std::size_t key_end = static_cast<std::size_t>(nul - body.data());
        const std::size_t value_at = key_end + 1;
        // Compared by subtraction because value_at is at most the body's size, whereas adding a
        // huge size to it might overflow. Items already parsed are kept.
        if (size > body.size() - value_at) break;
        ApeItem item;
        // Bits 1 and 2 hold the kind: flags of 2 give Binary, 4 give Locator, and 0 or 6 fall to
        // Text.
        const unsigned kind = (flags >> 1) & 0x03;
        item.kind = kind == 1 ? ApeItem::Kind::Binary : kind == 2 ? ApeItem::Kind::Locator : ApeItem::Kind::Text;
        item.key.assign(reinterpret_cast<const char*>(body.data() + key_at), key_end - key_at);
        item.value.assign(body.begin() + static_cast<std::ptrdiff_t>(value_at),
                          body.begin() + static_cast<std::ptrdiff_t>(value_at + size));
        items.push_back(std::move(item));
        // With p at 0, the key "Title" and a size of 5, the key ends at 13, the value starts at 14
        // and the next item at 19.
        p = value_at + size;
    }
    return items;
}

}  // namespace

media::Result<std::vector<ApeItem>> read_ape_items(media::ReadSeek& source) {
    auto end = source.seek(media::Whence::End, 0);
    if (!end) return tl::unexpected(end.error());
    auto footer_at = ape_footer_at(source, *end);
    if (!footer_at) return tl::unexpected(footer_at.error());
    if (!*footer_at) return std::vector<ApeItem>{};
    std::array<std::uint8_t, kApeFooterSize> footer{};
    auto read = ape_read_at(source, **footer_at, footer);
    if (!read) return tl::unexpected(read.error());
    // The size counts the items and the footer, not a header.
    const std::uint32_t size = io::le32(footer, 12);
    const std::uint32_t count = io::le32(footer, 16);
    // The first test must come before the last, whose subtraction would wrap for a size under 32.
    // A size of exactly 32 passes and gives an empty body.
    if (size < kApeFooterSize || size > kApeMaxTagSize || size - kApeFooterSize > **footer_at)
        return tl::unexpected(media::Error::decode("APE tag size does not fit the file"));
    std::vector<std::uint8_t> body(size - kApeFooterSize);
    auto body_read = ape_read_at(source, **footer_at - body.size(), body);
    if (!body_read) return tl::unexpected(body_read.error());
    if (!*body_read) return tl::unexpected(media::Error::unexpected_eof());
    return ape_parse_items(body, count);
}

}  // namespace larkspin::scanner::extract

/*
 * Walks a length-prefixed comment list once, with every length checked against the bytes left
 * before it is used, and turns usable entries into tags.
 */
#include "core/media/comment_list.hpp"

#include <string>
#include <string_view>

#include "core/base/strings.hpp"
#include "core/io/byte_order.hpp"

namespace larkspin::media {
namespace {

constexpr std::string_view kPictureKey = "metadata_block_picture";

void add_entry(std::string_view entry, MetadataRevision& tags) {
    const std::size_t eq = entry.find('=');
    // The split is at the first "=", so a value may itself contain "="; an empty key is dropped.
    if (eq == std::string_view::npos || eq == 0) return;
    const std::string_view key = entry.substr(0, eq);
    if (base::equals_lower_ascii(key, kPictureKey)) return;
    tags.tags.push_back(Tag{standard_tag_for_key(key), std::string(key), std::string(entry.substr(eq + 1))});
}

}  // namespace

std::optional<CommentList> read_comment_list(std::span<const std::uint8_t> bytes) {
    // Two 32-bit fields are the least a list can have; this also keeps size - 8 below from
    // wrapping.
    if (bytes.size() < 8) return std::nullopt;
    const std::uint64_t vendor = io::le32(bytes, 0);
    if (vendor > bytes.size() - 8) return std::nullopt;
    CommentList list;
    // A 10-byte vendor string puts the count at 14.
    list.count_at = 4 + static_cast<std::size_t>(vendor);
    list.count = io::le32(bytes, list.count_at);
    std::size_t at = list.count_at + 4;
    // The declared count is only an upper limit, and `at` never passes the end.
    for (std::uint32_t i = 0; i < list.count && bytes.size() - at >= 4; ++i) {
        const std::uint64_t len = io::le32(bytes, at);
        at += 4;
        if (len > bytes.size() - at) break;
        add_entry(std::string_view(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::size_t>(len)),
                  list.tags);
        at += static_cast<std::size_t>(len);
    }
    return list;
}

}  // namespace larkspin::media

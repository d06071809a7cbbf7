/*
 * Turns two simple tag layouts into a MetadataRevision, consuming the source front to back.
 * Id3v1Reader cuts four text fields out of one 128-byte block, while ApeTagReader reads a 32-byte
 * header, then the whole body it announces, and walks the items in memory. A failed read is
 * returned as the error, but a damaged APE item only ends the walk.
 */
#include "core/media/tag_readers/end_tag_readers.hpp"

#include <string>
#include <vector>

#include "core/media/claimed_read.hpp"

namespace larkspin::media::tag_readers {

namespace {
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// A fixed-width ISO-8859-1 field, cut at the first NUL, trailing spaces dropped.
std::string latin1_field(const std::uint8_t* p, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n && p[i] != 0; ++i) {
        if (p[i] < 0x80) {
            out.push_back(static_cast<char>(p[i]));
        } else {
            // Code points 0x80 to 0xFF take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

constexpr std::uint32_t kApeIsHeader = 1u << 29;
constexpr std::uint32_t kApeHasHeader = 1u << 31;
constexpr std::uint32_t kApeMaxTag = 16u << 20;
}  // namespace

Result<MetadataRevision> Id3v1Reader::read_all(MediaSource& source) {
    std::uint8_t tag[128];
    if (auto r = source.read_exact(tag); !r) return tl::unexpected(r.error());
    MetadataRevision rev;
    auto add = [&](const char* key, std::string value) {
        // A blank field yields no tag rather than an empty one.
        if (!value.empty()) rev.tags.push_back(Tag{standard_tag_for_key(key), key, std::move(value)});
    };
    add("TITLE", latin1_field(tag + 3, 30));
    add("ARTIST", latin1_field(tag + 33, 30));
    add("ALBUM", latin1_field(tag + 63, 30));
    add("DATE", latin1_field(tag + 93, 4));
    return rev;
}

Result<MetadataRevision> ApeTagReader::read_all(MediaSource& source) {
    std::uint8_t head[32];
    if (auto r = source.read_exact(head); !r) return tl::unexpected(r.error());
    std::uint32_t size = le32(head + 12);  // items and footer, without the header
    std::uint32_t count = le32(head + 16);
    std::uint32_t flags = le32(head + 20);
    MetadataRevision rev;
    // A footer met at the start stands alone: its items lie before it.
    if (!(flags & kApeIsHeader) || !(flags & kApeHasHeader) || size < 32) return rev;
    // The size is the tag's own claim, so it is capped at 16 MiB before it decides how much is
    // read.
    if (size > kApeMaxTag) return tl::unexpected(Error::limit("ape: tag too large"));
    auto read = read_exact_bytes(source, size);
    if (!read) return tl::unexpected(read.error());
    const std::vector<std::uint8_t>& body = *read;
    // The size is at least 32 here, so leaving out the footer cannot wrap below zero.
    std::size_t at = 0, end = size - 32;
    for (std::uint32_t i = 0; i < count && at + 8 < end; ++i) {
        std::uint32_t len = le32(body.data() + at);
        std::uint32_t item_flags = le32(body.data() + at + 4);
        at += 8;
        std::size_t key_end = at;
        while (key_end < end && body[key_end] != 0) ++key_end;
        // Stops at an unterminated key or a value longer than the bytes left, keeping the items
        // already read. The first test must come first: it ensures that the subtraction cannot
        // wrap.
        if (key_end >= end || len > end - key_end - 1) break;
        std::string key(reinterpret_cast<const char*>(body.data() + at), key_end - at);
        std::string value(reinterpret_cast<const char*>(body.data() + key_end + 1), len);
        // Advances before the type test, so a skipped item still leads to the next one.
        at = key_end + 1 + len;
        if ((item_flags >> 1 & 3) != 0) continue;  // binary or external items
        rev.tags.push_back(Tag{standard_tag_for_key(key), key, std::move(value)});
    }
    return rev;
}

}  // namespace larkspin::media::tag_readers

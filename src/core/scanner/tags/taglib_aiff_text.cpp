#include "core/scanner/tags/taglib_aiff_text.hpp"

#include <string>

#include "core/scanner/tags/taglib_text.hpp"

namespace larkspin::scanner::tags {
namespace {

// Stops the walk of a damaged file whose chunk sizes never reach its end.
constexpr int kAiffTextMaxChunks = 4096;
// Text chunks are short; a larger one is not read.
constexpr std::uint32_t kAiffTextMaxChunkSize = 1024 * 1024;

ItemField aiff_text_field(const TagLib::ByteVector& id) {
    if (id == "NAME") return ItemField::TrackTitle;
    if (id == "AUTH") return ItemField::TrackArtist;
    if (id == "(c) ") return ItemField::CopyrightMessage;
    if (id == "ANNO") return ItemField::Comment;
    return ItemField::Unknown;
}

// The chunks are specified as ASCII; taggers write UTF-8 or Latin-1.
std::string aiff_text_value(TagLib::ByteVector bytes) {
    while (!bytes.isEmpty() && bytes[bytes.size() - 1] == '\0') bytes.resize(bytes.size() - 1);
    // TagLib compares two empty vectors by handing memcmp a null pointer.
    if (bytes.isEmpty()) return {};
    const TagLib::String utf8(bytes, TagLib::String::UTF8);
    if (utf8.data(TagLib::String::UTF8) == bytes) return utf8_of(utf8);
    return utf8_of(TagLib::String(bytes, TagLib::String::Latin1));
}

}  // namespace

std::optional<Tag> aiff_text_tag(TagLib::IOStream& stream) {
    stream.seek(0, TagLib::IOStream::Beginning);
    const TagLib::ByteVector form = stream.readBlock(12);
    if (form.size() != 12 || form.mid(0, 4) != "FORM" || (form.mid(8, 4) != "AIFF" && form.mid(8, 4) != "AIFC"))
        return std::nullopt;
    Tag tag;
    tag.kind = TagKind::AiffText;
    long at = 12;
    const long length = stream.length();
    for (int i = 0; i < kAiffTextMaxChunks && at + 8 <= length; ++i) {
        stream.seek(at, TagLib::IOStream::Beginning);
        const TagLib::ByteVector header = stream.readBlock(8);
        if (header.size() != 8) break;
        const TagLib::ByteVector id = header.mid(0, 4);
        const std::uint32_t size = header.toUInt(4U, true);
        const ItemField field = aiff_text_field(id);
        if (field != ItemField::Unknown && size <= kAiffTextMaxChunkSize) {
            const TagLib::ByteVector body = stream.readBlock(size);
            if (body.size() != size) break;
            add_text_item(tag, field, std::string(id.data(), 4), aiff_text_value(body));
        }
        at += 8 + static_cast<long>(size) + static_cast<long>(size & 1);
    }
    if (tag.items.empty()) return std::nullopt;
    return tag;
}

}  // namespace larkspin::scanner::tags

#include "core/audio_format/chapter_guard/guarded_id3v2_reader.hpp"
#include "core/io/id3v2_bytes.hpp"

#include <vector>

#include "core/media/claimed_read.hpp"
#include "core/media/tag_readers/id3v2_reader.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "core/tagio/chapter_nesting.hpp"

namespace larkspin::audio_format::chapter_guard {

media::Result<media::MetadataRevision> GuardedId3v2Reader::read_all(media::MediaSource& source) {
    std::vector<std::uint8_t> tag(10);
    if (auto r = source.read_exact(tag); !r) return tl::unexpected(r.error());
    const std::uint32_t size = tagio::syncsafe_u32(tag.data() + 6);
    // A tag that claims more than the file holds would fail at its end anyway; a
    // damaged size far into a large file is refused before reading the rest of it.
    if (const auto length = source.byte_length(); length && source.position() + size > *length)
        return tl::unexpected(media::Error::unexpected_eof());
    if (auto body = media::append_exact(source, tag, size); !body) return tl::unexpected(body.error());
    if (tagio::chapter_nesting::tag_has_nested_chapters(tag))
        return tl::unexpected(media::Error::decode("id3v2: nested chapter frames"));
    media::MediaSource in_memory(std::make_unique<tagio::ByteCursor>(std::move(tag)), 65'536);
    return media::tag_readers::Id3v2Reader().read_all(in_memory);
}

}  // namespace larkspin::audio_format::chapter_guard

/*
 * Reads a tag from the source's current position into memory, refuses nested chapters, and then
 * parses the copy. The result holds both the raw bytes and the parsed frames. The error's kind
 * tells a missing tag, a failed read, nesting and a parse failure apart.
 */
#include "core/tagio/read_id3v2_tag.hpp"
#include "core/io/id3v2_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/media/claimed_read.hpp"
#include "core/media/media_source.hpp"
#include "core/media/tag_readers/id3v2_reader.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "core/tagio/chapter_nesting.hpp"

namespace larkspin::tagio {

namespace {
Id3v2TagError io_error(const media::Error& e) { return {Id3v2TagError::Kind::Io, e.display()}; }
}  // namespace

tl::expected<Id3v2Tag, Id3v2TagError> read_id3v2_tag(media::ReadSeek& source) {
    // Remembered because the tag need not begin at offset 0; the seek after the marker test
    // returns here.
    auto start = source.seek(media::Whence::Current, 0);
    if (!start) return tl::unexpected(io_error(start.error()));
    std::vector<std::uint8_t> bytes(10);
    // Only the marker is read at first, so a source with fewer than ten bytes and no marker is
    // reported as having no tag, not as cut short.
    auto head = media::read_fully(source, std::span(bytes).first(3));
    if (!head) return tl::unexpected(io_error(head.error()));
    if (*head < 3 || std::memcmp(bytes.data(), "ID3", 3) != 0)
        return tl::unexpected(Id3v2TagError{Id3v2TagError::Kind::NoTag, Id3v2TagError::kNoTagText});
    if (auto back = source.seek(media::Whence::Start, static_cast<std::int64_t>(*start)); !back)
        return tl::unexpected(io_error(back.error()));

    auto got = media::read_fully(source, bytes);
    if (!got) return tl::unexpected(io_error(got.error()));
    if (*got < 10) return tl::unexpected(io_error(media::Error::unexpected_eof()));
    std::uint64_t more = syncsafe_u32(bytes.data() + 6);
    // With flag 0x40 set, up to 16,384 bytes beyond the declared size are requested as well, so
    // the returned bytes can reach past the tag's declared end.
    if (bytes[5] & 0x40) more += 16'384;
    if (auto body = media::append_up_to(source, bytes, more); !body) return tl::unexpected(io_error(body.error()));

    // Has to come before the parse, so that nested chapters never reach the frame reader.
    if (chapter_nesting::tag_has_nested_chapters(bytes))
        return tl::unexpected(Id3v2TagError{Id3v2TagError::Kind::Nested, std::string(NestedChapters::kText)});

    media::MediaSource in_memory(std::make_unique<ByteCursor>(bytes));
    auto frames = media::tag_readers::Id3v2Reader().read_all(in_memory);
    if (!frames) return tl::unexpected(Id3v2TagError{Id3v2TagError::Kind::Parse, frames.error().display()});
    return Id3v2Tag{std::move(bytes), std::move(*frames)};
}

}  // namespace larkspin::tagio

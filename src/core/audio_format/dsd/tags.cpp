/*
 * Collects tags from the two DSD containers through one seekable source. A DSF file is followed
 * through its header pointer straight to an ID3v2 tag, while a DSDIFF file is walked chunk by
 * chunk, with a nested walk for the edited-master chunk. Both walks record where a chunk's body
 * starts and seek on from there, so a text reader may stop early or give up without derailing
 * them. Text that can't be used becomes an absent value, whereas seek and header read errors are
 * returned.
 */
#include "core/audio_format/dsd/tags.hpp"

#include <vector>

#include "core/audio_format/dsd/byte_reader.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/media/claimed_read.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::dsd {

namespace {
using detail::big_endian;
using detail::is_id;
using detail::read_array;

// Validity is checked on the whole text before trimming, so one bad byte rejects all of it. The
// result is a copy because the trimmed view points into `bytes`.
std::optional<std::string> clean_text(const std::vector<std::uint8_t>& bytes) {
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!base::is_valid_utf8(s)) return std::nullopt;
    auto t = base::trim(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Reads `n` bytes; none when the source ends first or fails.
std::optional<std::vector<std::uint8_t>> read_bytes(media::ReadSeek& source, std::uint64_t n) {
    std::vector<std::uint8_t> out;
    auto got = media::append_up_to(source, out, n);
    // A short read counts as failure, so a truncated text is dropped instead of being stored in
    // part.
    if (!got || *got != n) return std::nullopt;
    return out;
}

// Fields absent in `from` leave `into` as it was: an ID3 tag with only an artist keeps a title
// found earlier. A field added to DsdTags needs a line here, or DSDIFF files lose its ID3 value.
void merge(DsdTags& into, const DsdTags& from) {
    auto take = [](auto& dst, const auto& src) {
        if (src) dst = src;
    };
    take(into.year, from.year);
    take(into.track_number, from.track_number);
    take(into.disc_number, from.disc_number);
    take(into.title, from.title);
    take(into.artist, from.artist);
    take(into.album, from.album);
    take(into.genre, from.genre);
    take(into.album_artist, from.album_artist);
    take(into.composer, from.composer);
    take(into.rating, from.rating);
}

// Seeking by 0 from the current place moves nothing and returns the absolute offset.
media::Result<std::uint64_t> position(media::ReadSeek& source) { return source.seek(media::Whence::Current, 0); }
}  // namespace

media::Result<DsdTags> read_dsf_tags(media::ReadSeek& source) {
    // The pointer follows a 4-byte id and two 8-byte sizes: 4 + 8 + 8 = 20.
    if (auto at = source.seek(media::Whence::Start, 20); !at) return tl::unexpected(at.error());
    auto pointer = read_array<8>(source);
    if (!pointer) return tl::unexpected(pointer.error());
    const std::uint64_t offset = detail::little_endian(*pointer);
    if (offset == 0) return DsdTags{};
    // seek takes a signed offset, so a larger value would turn negative in the cast below.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return tl::unexpected(media::Error::io(media::IoKind::InvalidInput, "metadata pointer out of range"));
    }
    if (auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(offset)); !at) {
        return tl::unexpected(at.error());
    }
    return metadata::read_tags(source);
}

std::optional<std::string> read_counted_text(media::ReadSeek& source, std::uint64_t chunk_size) {
    // The count is four bytes: a smaller chunk holds none, and reading one would
    // take bytes of the next chunk.
    if (chunk_size < 4) return std::nullopt;
    auto length = read_array<4>(source);
    if (!length) return std::nullopt;
    const std::uint64_t n = big_endian(*length);
    if (n == 0) return std::nullopt;
    auto text = read_bytes(source, n);
    if (!text) return std::nullopt;
    // An artist or title padded with no-break or ideographic spaces is as blank
    // at its ends as one padded with ASCII spaces.
    const std::string_view s(reinterpret_cast<const char*>(text->data()), text->size());
    if (!base::is_valid_utf8(s)) return std::nullopt;
    const auto trimmed = text::trim_white_space(s);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> read_dff_comment(media::ReadSeek& source, std::uint64_t chunk_size) {
    if (chunk_size < 2) return std::nullopt;
    auto count = read_array<2>(source);
    if (!count) return std::nullopt;
    // An empty, blank or non-UTF-8 comment moves on to the next one, while a failed read ends the
    // search. If the first has length 0 and the second is usable, the second is returned.
    for (std::uint64_t i = 0; i < big_endian(*count); ++i) {
        auto header = read_array<14>(source);
        if (!header) return std::nullopt;
        // The last four of the 14 header bytes are the text length, high byte first: 0, 0, 1, 4
        // gives 260. Widening before the shift keeps a top byte of 0x80 or more out of the sign
        // bit of an int.
        const std::uint64_t length = (std::uint64_t{(*header)[10]} << 24) | (std::uint64_t{(*header)[11]} << 16) |
                                     (std::uint64_t{(*header)[12]} << 8) | (*header)[13];
        if (length == 0) continue;
        auto text = read_bytes(source, length);
        if (!text) return std::nullopt;
        if (auto clean = clean_text(*text)) return clean;
    }
    return std::nullopt;
}

// Artist and title found before an error or a short header stay in `tags`, since they are written
// as the walk goes.
media::Result<void> read_dff_edited_master(media::ReadSeek& source, std::uint64_t end, DsdTags& tags) {
    for (;;) {
        auto pos = position(source);
        if (!pos) return tl::unexpected(pos.error());
        if (*pos >= end) return {};
        std::array<std::uint8_t, 12> head{};
        auto got = media::read_fully(source, head);
        if (!got) return tl::unexpected(got.error());
        if (*got < head.size()) return {};  // a short chunk header ends the walk
        auto start = position(source);
        if (!start) return tl::unexpected(start.error());
        std::array<std::uint8_t, 4> id{head[0], head[1], head[2], head[3]};
        std::uint64_t size = 0;
        // The eight size bytes are big-endian; ending in 1, 2 after six zeros they give 258.
        for (int k = 4; k < 12; ++k) size = (size << 8) | head[k];
        if (is_id(id, "DIAR")) {
            // Unusable text leaves an earlier artist in place, and a later usable one replaces it.
            if (auto text = read_counted_text(source, size)) tags.artist = std::move(text);
        } else if (is_id(id, "DITI")) {
            if (auto text = read_counted_text(source, size)) tags.title = std::move(text);
        }
        // Seeking from the recorded start also skips unknown ids, whose bodies are never read.
        if (auto next = detail::seek_padded_end(source, *start, size); !next) return tl::unexpected(next.error());
    }
}

media::Result<DsdTags> read_file_tags(media::ReadSeek& source, bool is_dsdiff) {
    return is_dsdiff ? read_dff_tags(source) : read_dsf_tags(source);
}

media::Result<DsdTags> read_dff_tags(media::ReadSeek& source) {
    if (auto at = source.seek(media::Whence::Start, 0); !at) return tl::unexpected(at.error());
    std::array<std::uint8_t, 16> form{};
    auto got = media::read_fully(source, form);
    if (!got) return tl::unexpected(got.error());
    DsdTags tags;
    // The form id is at offset 0 and its type at 12, after the 8-byte size. That size is not used:
    // the walk below runs until a chunk header comes up short.
    if (*got < form.size() || std::string_view(reinterpret_cast<const char*>(form.data()), 4) != "FRM8" ||
        std::string_view(reinterpret_cast<const char*>(form.data()) + 12, 4) != "DSD ") {
        return tags;
    }
    for (;;) {
        std::array<std::uint8_t, 12> head{};
        auto read = media::read_fully(source, head);
        if (!read) return tl::unexpected(read.error());
        if (*read < head.size()) return tags;
        auto start = position(source);
        if (!start) return tl::unexpected(start.error());
        std::array<std::uint8_t, 4> id{head[0], head[1], head[2], head[3]};
        std::uint64_t size = 0;
        for (int k = 4; k < 12; ++k) size = (size << 8) | head[k];
        if (is_id(id, "COMT")) {
            // With COMT "Live" before DITI "Song", the edited-master walk replaces "Live". In the
            // reverse order the comment isn't read and "Song" stays. A blank COMT leaves the title
            // unset, so a later one can still fill it.
            if (!tags.title) tags.title = read_dff_comment(source, size);
        } else if (is_id(id, "DIIN")) {
            // The nested walk compares absolute positions, so it gets the end of the body, not its
            // size.
            if (auto walked = read_dff_edited_master(source, *start + size, tags); !walked) {
                return tl::unexpected(walked.error());
            }
        } else if (is_id(id, "ID3 ")) {
            merge(tags, metadata::read_tags(source));
        }
        if (auto next = detail::seek_padded_end(source, *start, size); !next) return tl::unexpected(next.error());
    }
}

}  // namespace larkspin::dsd

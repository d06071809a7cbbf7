/*
 * Pulls a title and start time out of the body of an ID3v2 chapter frame. The body is a
 * zero-terminated element ID, 16 bytes of times and offsets, then embedded frames, which are
 * walked in order until a TIT2 frame gives a usable title. Its text is decoded to UTF-8 by its
 * encoding byte, cut to length, stripped of markup and collapsed. Malformed or truncated input
 * ends in no result.
 */
#include "core/tagio/chapter_title.hpp"

#include <algorithm>
#include <string_view>

#include "core/io/id3v2_bytes.hpp"
#include "core/text/fold.hpp"
#include "core/text/markup.hpp"
#include "core/text/unicode_space.hpp"
#include "core/base/utf8.hpp"

namespace larkspin::id3 {
namespace {

constexpr std::size_t kChapterMaxElementIdEnd = 255;
constexpr std::size_t kChapterTimesSize = 16;
constexpr std::size_t kChapterFrameHeader = 10;
constexpr std::size_t kChapterTitleMaxBytes = 2400;
constexpr std::size_t kChapterTitleMaxChars = 300;
constexpr std::uint8_t kChapterMaskV24 = 0x0F;  // compression, encryption, unsynchronisation, data length
constexpr std::uint8_t kChapterMaskV23 = 0xC0;  // compression, encryption

std::uint32_t chapter_be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// UTF-16 code units up to the first zero unit; unpaired surrogates become U+FFFD.
std::string utf16_text(std::span<const std::uint8_t> b, bool big_endian) {
    std::string out;
    const auto unit = [&](std::size_t at) -> char32_t {
        return big_endian ? (char32_t{b[at]} << 8) | b[at + 1] : (char32_t{b[at + 1]} << 8) | b[at];
    };
    for (std::size_t at = 0; at + 1 < b.size(); at += 2) {
        const char32_t u = unit(at);
        if (u == 0) break;
        // A valid pair takes four bytes: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        // The extra step of 2 below skips the low half; an unpaired half consumes only itself, so
        // the unit after it is still decoded.
        if (u >= 0xD800 && u <= 0xDBFF && at + 3 < b.size()) {
            const char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                base::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        base::append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : u);
    }
    return out;
}

// The first byte selects the encoding. An unknown one gives empty text, which makes the caller go
// on to the next frame.
std::string frame_text(std::span<const std::uint8_t> content) {
    if (content.empty()) return {};
    const auto text = content.subspan(1);
    std::string out;
    switch (content[0]) {
    case 0:
        for (const std::uint8_t c : text) base::append_utf8(out, c);
        return out;
    case 1:
        if (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE) return utf16_text(text.subspan(2), false);
        if (text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF) return utf16_text(text.subspan(2), true);
        // Without a byte order mark the text is read as little-endian.
        return utf16_text(text, false);
    case 2:
        return utf16_text(text, true);
    case 3: {
        const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
        const std::string_view raw(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin()));
        std::size_t at = 0;
        while (at < raw.size()) {
            const std::size_t start = at;
            // Moves `at` past the sequence, so valid ones are copied as they stand and malformed
            // ones are replaced.
            const char32_t c = text::next_code_point(raw, at);
            if (c == 0xFFFD) {
                base::append_utf8(out, c);
            } else {
                out.append(raw.substr(start, at - start));
            }
        }
        return out;
    }
    default:
        return {};
    }
}

bool is_frame_id_char(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::optional<ChapterTitle> chapter_title(std::span<const std::uint8_t> body, bool v24) {
    const auto zero = std::find(body.begin(), body.end(), std::uint8_t{0});
    if (zero == body.end()) return std::nullopt;
    const auto zero_at = static_cast<std::size_t>(zero - body.begin());
    // Ensures the fixed fields fit, so `at` below starts no further than the end and the unsigned
    // subtractions cannot wrap. With the ID "ch1" the zero is at 3, the start time at 4 to 7 and
    // the first embedded frame at 20.
    if (zero_at > kChapterMaxElementIdEnd || body.size() - zero_at - 1 < kChapterTimesSize) return std::nullopt;
    const std::uint32_t start_ms = chapter_be32(body, zero_at + 1);

    const std::uint8_t mask = v24 ? kChapterMaskV24 : kChapterMaskV23;
    std::size_t at = zero_at + 1 + kChapterTimesSize;
    while (body.size() - at >= kChapterFrameHeader) {
        if (!std::all_of(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         is_frame_id_char))
            break;
        // A version 2.4 size that is not syncsafe was written as a plain number.
        const auto syncsafe = v24 ? id3::synchsafe_to_u32(body.subspan(at + 4, 4)) : std::nullopt;
        // In version 2.4, 00 00 01 00 is syncsafe and means 128, while 00 00 01 80 has a high bit
        // set and is read as plain 384.
        const std::uint32_t size = syncsafe.value_or(chapter_be32(body, at + 4));
        const std::uint8_t format_flags = body[at + 9];
        const std::size_t content_at = at + kChapterFrameHeader;
        if (size > body.size() - content_at) break;
        const auto content = body.subspan(content_at, size);
        const std::string_view id(reinterpret_cast<const char*>(body.data() + at), 4);
        // Advanced before the checks so that a skipped frame still moves the walk on.
        at = content_at + size;
        // Compressed or encrypted content is not readable as text here.
        if (id != "TIT2" || (format_flags & mask) != 0) continue;
        std::string raw = frame_text(content);
        // Bounds the work of the markup pass, and cuts between characters so that the UTF-8 stays
        // whole.
        raw.resize(text::char_boundary_at_or_before(raw, kChapterTitleMaxBytes));
        std::string title = markup::collapse_whitespace(markup::plain_text(raw), kChapterTitleMaxChars);
        // A title that comes out empty does not end the search; a later TIT2 may still supply one.
        if (!title.empty()) return ChapterTitle{std::move(title), start_ms};
    }
    return std::nullopt;
}

}  // namespace larkspin::id3

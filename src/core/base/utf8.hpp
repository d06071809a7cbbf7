#pragma once

// UTF-8 byte helpers: the sequence check and the writer every module uses, and
// the word-at-a-time scan of the wire layer's string reader.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace larkspin::wire::detail {

// Length of the well-formed UTF-8 sequence starting at `p`, or 0 when the bytes there
// are not one: overlong forms, encoded surrogates, values above U+10FFFF, stray
// continuation bytes and sequences cut off by `end` are all refused.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) noexcept
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    if (c < 0xC2)
        return 0;
    const auto avail = end - p;
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c < 0xE0)
        return avail >= 2 && cont(p[1]) ? 2 : 0;
    if (c < 0xF0) {
        if (avail < 3 || !cont(p[1]) || !cont(p[2]))
            return 0;
        if (c == 0xE0 && p[1] < 0xA0)
            return 0;
        if (c == 0xED && p[1] >= 0xA0)
            return 0;
        return 3;
    }
    if (c < 0xF5) {
        if (avail < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90)
            return 0;
        if (c == 0xF4 && p[1] >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

// True when any of the 8 bytes at `p` is a quote, a backslash, a control character
// or non-ASCII: the bytes a string scan must look at one by one. Lets the scans of
// plain text move a word at a time.
inline bool word_has_string_special(const char* p) noexcept
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const std::uint64_t quote = v ^ (ones * '"');
    const std::uint64_t backslash = v ^ (ones * '\\');
    const std::uint64_t special = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                  ((v - ones * 0x20) & ~v) | v;
    return (special & highs) != 0;
}

// The size of the longest start of `text` of at most `limit` bytes that does not
// end inside a UTF-8 sequence. It backs off over three continuation bytes at
// most, the most a sequence holds, so bytes that are no UTF-8 are cut at the limit.
inline std::size_t utf8_prefix_size(std::string_view text, std::size_t limit) noexcept
{
    const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    while (end > 0 && limit - end < 3 && continues(end))
        --end;
    return continues(end) ? limit : end;
}

// Appends the UTF-8 form of a Unicode scalar value (no surrogates) to `out`.
template <class String>
void append_utf8(String& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace larkspin::wire::detail

namespace larkspin::base {
using wire::detail::append_utf8;
using wire::detail::utf8_prefix_size;
using wire::detail::utf8_sequence_length;
}  // namespace larkspin::base

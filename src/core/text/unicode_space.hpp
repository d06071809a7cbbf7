#pragma once
// Unicode white space (the White_Space property) over UTF-8 text. Helpers that
// trim or split outside text use it, so that a no-break space or an ideographic
// space counts as a blank just like an ASCII one.
#include <cstddef>
#include <string_view>

namespace larkspin::text {

constexpr bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace unicode_space_detail {
constexpr bool is_ascii_space(unsigned char b) noexcept { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }
// The decoding halves of the functions below, for a byte at or above 0x80.
std::size_t multibyte_white_space_length_at(std::string_view text, std::size_t at) noexcept;
std::size_t multibyte_white_space_length_before(std::string_view text, std::size_t end) noexcept;
}  // namespace unicode_space_detail

// The length of the white-space character that starts at `at`, or 0 when the
// character there is not white space (or not valid UTF-8). Inline for ASCII:
// readers call it once or twice per word.
inline std::size_t white_space_length_at(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) return 0;
    if (const auto b = static_cast<unsigned char>(text[at]); b < 0x80) return unicode_space_detail::is_ascii_space(b) ? 1 : 0;
    return unicode_space_detail::multibyte_white_space_length_at(text, at);
}

// The length of the white-space character that ends just before `end`, or 0.
inline std::size_t white_space_length_before(std::string_view text, std::size_t end) noexcept {
    if (end == 0 || end > text.size()) return 0;
    if (const auto b = static_cast<unsigned char>(text[end - 1]); b < 0x80)
        return unicode_space_detail::is_ascii_space(b) ? 1 : 0;
    return unicode_space_detail::multibyte_white_space_length_before(text, end);
}

// `text` without Unicode white space at its start.
inline std::string_view trim_start_white_space(std::string_view text) noexcept {
    while (const std::size_t n = white_space_length_at(text, 0)) text.remove_prefix(n);
    return text;
}

// `text` without Unicode white space at either end.
inline std::string_view trim_white_space(std::string_view text) noexcept {
    text = trim_start_white_space(text);
    while (const std::size_t n = white_space_length_before(text, text.size())) text.remove_suffix(n);
    return text;
}

// The largest index at or below `at` that starts a UTF-8 character (never cuts a
// multi-byte sequence). `at` beyond the text gives the text's length.
std::size_t char_boundary_at_or_before(std::string_view text, std::size_t at) noexcept;

}  // namespace larkspin::text

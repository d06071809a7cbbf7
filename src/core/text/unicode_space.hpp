#pragma once
// Unicode white space (the White_Space property) over UTF-8 text. Helpers that
// trim or split outside text use it, so that a no-break space or an ideographic
// space counts as a blank just like an ASCII one.
#include <string_view>

namespace larkspin::text {

constexpr bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the white-space character that starts at `at`, or 0 when the
// character there is not white space (or not valid UTF-8).
std::size_t white_space_length_at(std::string_view text, std::size_t at) noexcept;

// The length of the white-space character that ends just before `end`, or 0.
std::size_t white_space_length_before(std::string_view text, std::size_t end) noexcept;

// `text` without Unicode white space at its start.
std::string_view trim_start_white_space(std::string_view text) noexcept;

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

// The largest index at or below `at` that starts a UTF-8 character (never cuts a
// multi-byte sequence). `at` beyond the text gives the text's length.
std::size_t char_boundary_at_or_before(std::string_view text, std::size_t at) noexcept;

}  // namespace larkspin::text

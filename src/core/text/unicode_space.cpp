#include "core/text/unicode_space.hpp"

#include "core/text/fold.hpp"

namespace larkspin::text {

namespace {
constexpr bool is_ascii_space(unsigned char b) noexcept { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }
}  // namespace

std::size_t white_space_length_at(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) return 0;
    // Most text is ASCII: no decoding for it.
    if (const auto b = static_cast<unsigned char>(text[at]); b < 0x80) return is_ascii_space(b) ? 1 : 0;
    std::size_t pos = at;
    const char32_t c = next_code_point(text, pos);
    return is_white_space(c) ? pos - at : 0;
}

std::size_t white_space_length_before(std::string_view text, std::size_t end) noexcept {
    if (end == 0 || end > text.size()) return 0;
    if (const auto b = static_cast<unsigned char>(text[end - 1]); b < 0x80) return is_ascii_space(b) ? 1 : 0;
    std::size_t start = end - 1;
    // Step back over at most three continuation bytes to the lead byte.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = next_code_point(text, pos);
    return pos == end && is_white_space(c) ? end - start : 0;
}

std::string_view trim_start_white_space(std::string_view text) noexcept {
    while (const std::size_t n = white_space_length_at(text, 0)) text.remove_prefix(n);
    return text;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    text = trim_start_white_space(text);
    while (const std::size_t n = white_space_length_before(text, text.size())) text.remove_suffix(n);
    return text;
}

std::size_t char_boundary_at_or_before(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) return text.size();
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace larkspin::text

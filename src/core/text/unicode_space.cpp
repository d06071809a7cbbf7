/*
 * Decodes the non-ASCII character that starts or ends at a given index to tell whether it is white
 * space, and finds character boundaries.
 */
#include "core/text/unicode_space.hpp"

#include "core/text/fold.hpp"

namespace larkspin::text {

namespace unicode_space_detail {

std::size_t multibyte_white_space_length_at(std::string_view text, std::size_t at) noexcept {
    std::size_t pos = at;
    const char32_t c = next_code_point(text, pos);
    return is_white_space(c) ? pos - at : 0;
}

std::size_t multibyte_white_space_length_before(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end - 1;
    // Step back over at most three continuation bytes to the lead byte.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = next_code_point(text, pos);
    // The decoded character must end exactly at end. For the bytes C2 A0 A0 the step back reaches
    // C2, but that character is two bytes long, so the result is 0.
    return pos == end && is_white_space(c) ? end - start : 0;
}

}  // namespace unicode_space_detail

std::size_t char_boundary_at_or_before(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) return text.size();
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace larkspin::text

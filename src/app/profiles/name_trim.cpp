#include "app/profiles/name_trim.hpp"

#include <cstdint>

namespace larkspin::profiles {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The white-space character at the start of `s` and its length in bytes; 0 when
// the text does not start with one.
std::size_t leading_space(std::string_view s) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
    std::size_t len = (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : 0;  // every White_Space fits in 3 bytes
    if (len == 0 || s.size() < len) return 0;
    char32_t c = b0 & (len == 2 ? 0x1F : 0x0F);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b >> 6) != 0x2) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return is_white_space(c) ? len : 0;
}

// The same at the end of `s`.
std::size_t trailing_space(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        const auto first = static_cast<unsigned char>(s[s.size() - len]);
        if ((first >> 6) == 0x2) continue;  // a continuation byte: look one further back
        return leading_space(s.substr(s.size() - len)) == len ? len : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
    while (const std::size_t n = trailing_space(text)) text.remove_suffix(n);
    return text;
}

}  // namespace larkspin::profiles

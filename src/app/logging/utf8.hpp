#pragma once
// Internal to src/app/logging: UTF-8 validation for log lines, file names and
// environment values.
#include <cstddef>
#include <string_view>

namespace larkspin::logging::detail {

// Well-formed UTF-8: no overlong forms, surrogates, values above U+10FFFF, stray
// continuation bytes or cut-off sequences.
inline bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        std::size_t len = 0;
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c < 0xE0) len = 2;
        else if (c >= 0xE0 && c < 0xF0) len = 3;
        else if (c >= 0xF0 && c < 0xF5) len = 4;
        else return false;
        if (static_cast<std::size_t>(end - p) < len) return false;
        for (std::size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
        }
        // Overlong forms, surrogates and values above U+10FFFF.
        if (c == 0xE0 && p[1] < 0xA0) return false;
        if (c == 0xED && p[1] >= 0xA0) return false;
        if (c == 0xF0 && p[1] < 0x90) return false;
        if (c == 0xF4 && p[1] >= 0x90) return false;
        p += len;
    }
    return true;
}

}  // namespace larkspin::logging::detail

#pragma once
// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF): the test for file names and tag texts before they are used as
// text.
#include <string>
#include <string_view>

#include "core/base/utf8.hpp"

namespace larkspin::base {

inline bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t n = wire::detail::utf8_sequence_length(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// The bytes as text for messages: well-formed sequences as they are and every
// other byte as "\xHH", so a file name that is not UTF-8 can be shown and still
// told apart from a name that holds U+FFFD.
inline std::string escape_invalid_utf8(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (const std::size_t n = wire::detail::utf8_sequence_length(p, end); n != 0) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        out += "\\x";
        out += kHex[*p >> 4];
        out += kHex[*p & 0x0F];
        ++p;
    }
    return out;
}

}  // namespace larkspin::base

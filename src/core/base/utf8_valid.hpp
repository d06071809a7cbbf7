#pragma once
// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF): the test for file names and tag texts before they are used as
// text.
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

}  // namespace larkspin::base

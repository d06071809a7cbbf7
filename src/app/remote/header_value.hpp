#pragma once
// Whether a text may stand in an HTTP header value as it is: no control byte
// but tab, no DEL. A token that fails it is never sent.
#include <string_view>

namespace larkspin::remote {

constexpr bool header_value_safe(std::string_view value) noexcept {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 32 && byte != '\t') || byte == 127) return false;
    }
    return true;
}

}  // namespace larkspin::remote

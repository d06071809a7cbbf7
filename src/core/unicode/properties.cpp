#include "core/unicode/properties.hpp"

#include <unicode/uchar.h>

namespace larkspin::unicode {

bool is_alphanumeric(char32_t c) noexcept { return u_isalnum(static_cast<UChar32>(c)) != 0; }

}  // namespace larkspin::unicode

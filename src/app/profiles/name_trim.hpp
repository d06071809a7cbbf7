#pragma once
// Profile names are stored without surrounding white space, in the full Unicode
// sense (no-break and ideographic spaces included).
#include <string_view>

namespace larkspin::profiles {

// `text` without leading and trailing Unicode White_Space characters. Bytes that
// are not UTF-8 are not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace larkspin::profiles

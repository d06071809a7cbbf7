#pragma once
// Request URIs as text: UTF-8 repair of decoded paths. (Percent-encoding is
// core/text/percent.hpp.)
#include <string>
#include <string_view>

namespace larkspin::assets {

// Replaces every byte sequence that is not UTF-8 with U+FFFD (one per maximal
// invalid subpart).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace larkspin::assets

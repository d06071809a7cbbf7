#pragma once
// Bytes from outside (a response body, a decoded path) as UTF-8 text, with every
// broken sequence shown as U+FFFD instead of refusing the whole text.
#include <string>
#include <string_view>

namespace larkspin::base {

// Replaces every byte sequence that is not UTF-8 with U+FFFD (one per maximal
// invalid subpart); valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace larkspin::base

#pragma once
// The audio formats that move between the library and the companion server in
// either direction (imports and uploads alike).
#include <string_view>

namespace larkspin::remote_library::import {

// `extension` exactly (already lower-cased) one of the accepted formats.
bool is_transfer_extension(std::string_view extension) noexcept;

}  // namespace larkspin::remote_library::import

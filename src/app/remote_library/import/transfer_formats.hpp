#pragma once
// The audio formats that move between the library and the companion server in
// either direction (imports and uploads alike), and the extension a server's
// suffix gives a file.
#include <string>
#include <string_view>

namespace larkspin::remote_library::import {

// `extension` exactly (already lower-cased) one of the accepted formats.
bool is_transfer_extension(std::string_view extension) noexcept;

// The suffix without leading dots, ASCII letters and digits only, at most 8 of
// them, lower-cased; empty when nothing is left.
std::string file_extension(std::string_view suffix);

}  // namespace larkspin::remote_library::import

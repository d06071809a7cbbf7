#pragma once
// The address of a cover image as the desktop's media controls take it: the
// artwork server's loopback address for the file's name.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::media_controls {

// "http://127.0.0.1:<port>/artwork/<key>", the key as registered (not escaped).
std::string server_cover_url(std::uint16_t port, std::string_view key);

}  // namespace larkspin::media_controls

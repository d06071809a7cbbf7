#pragma once
// The address of a cover image as the desktop's media controls take it: the
// artwork server's loopback address for the file's name, or, when no server
// runs, a file:// URL of the artwork file with every byte outside the unreserved
// set and "/" percent-encoded.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::media_controls {

// None for a relative path or a path without a file name.
std::optional<std::string> file_cover_url(const std::filesystem::path& artwork);

// "http://127.0.0.1:<port>/artwork/<key>", the key as registered (not escaped).
std::string server_cover_url(std::uint16_t port, std::string_view key);

}  // namespace larkspin::media_controls

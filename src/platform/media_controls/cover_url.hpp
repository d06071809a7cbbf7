#pragma once
// The address of a cover image as the desktop's media controls take it: a
// file:// URL of the artwork file, with every byte outside the unreserved set and
// "/" percent-encoded.
#include <filesystem>
#include <optional>
#include <string>

namespace larkspin::media_controls {

// None for a relative path or a path without a file name.
std::optional<std::string> file_cover_url(const std::filesystem::path& artwork);

}  // namespace larkspin::media_controls

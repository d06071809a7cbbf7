#pragma once
// The parts of a path by which a walk pairs files: the extension in ASCII lower
// case and the stem in full Unicode lower case, so Song.MP4 pairs with song.flac.
#include <filesystem>
#include <optional>
#include <string>

namespace larkspin::scanner::paths {

// The extension without its dot, ASCII-lower-cased; none when the path has none
// or it is not valid UTF-8.
std::optional<std::string> lowercase_extension(const std::filesystem::path& path);

// The file stem with full Unicode lower-casing; none when there is none or it is
// not valid UTF-8.
std::optional<std::string> lowercase_stem(const std::filesystem::path& path);

}  // namespace larkspin::scanner::paths

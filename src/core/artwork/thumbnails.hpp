#pragma once
// The thumbnail files made beside a cover in an artwork folder:
// <hash>_1x.jpg and <hash>_2x.jpg.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace larkspin::thumbnails {

inline constexpr std::string_view kThumbnailExtension = ".jpg";
inline constexpr std::string_view kSmallSuffix = "_1x";  // 64 x 64
inline constexpr std::string_view kLargeSuffix = "_2x";  // 128 x 128

// folder/<hash><suffix>.jpg; existence not tested.
std::filesystem::path thumbnail_file(const std::filesystem::path& folder, std::string_view hash,
                                     std::string_view suffix);

// Each thumbnail's path text (invalid UTF-8 replaced with U+FFFD) only when that
// file exists; a path that cannot be examined, or a hash that is not a plain file
// name, counts as absent. Touches the disk.
std::pair<std::optional<std::string>, std::optional<std::string>> existing_thumbnail_paths(
    const std::filesystem::path& folder, const std::string& hash);

// A path as text, invalid UTF-8 replaced with U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Whether a name from a database row can be used as one file name in a folder:
// non-empty, without a separator or NUL, and not "." or "..".
bool is_plain_name(std::string_view name);

}  // namespace larkspin::thumbnails

#pragma once
// Cache hits: a cached file counts only when it is there and not empty. Opening
// one to play it marks it as used, so that trimming removes the least recently
// played files first; a look that only asks whether it is there (an availability
// check, a library pass) leaves that order alone.
#include <filesystem>
#include <optional>
#include <string_view>

namespace larkspin::fs_util {

// folder/name when it is a regular file (not a link) of at least one byte; its
// last-access time is then set to now (a failure to do so is ignored).
std::optional<std::filesystem::path> existing_file_in(const std::filesystem::path& folder, std::string_view name);

// The same test, without marking the file as used.
std::optional<std::filesystem::path> present_file_in(const std::filesystem::path& folder, std::string_view name);

}  // namespace larkspin::fs_util

#pragma once
// Cache hits: a cached file counts only when it is there and not empty, and each
// hit marks the file as used so that trimming removes the least recently used
// files first.
#include <filesystem>
#include <optional>
#include <string_view>

namespace larkspin::fs_util {

// folder/name when it is a regular file (not a link) of at least one byte; its
// last-access time is then set to now (a failure to do so is ignored).
std::optional<std::filesystem::path> existing_file_in(const std::filesystem::path& folder, std::string_view name);

}  // namespace larkspin::fs_util

#pragma once
// Folder operations of the stream cache: the extension rule for cache names, the
// usage count and the clear-out. Recordings in progress (names ending in
// ".in-flight") are never counted.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace larkspin::fs_util {

// The ASCII letters and digits of `ext`, at most 8, in lower case; "bin" when none.
std::string cache_extension(std::string_view ext);

struct CacheUsage {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};
// Finished entries one level deep (no directories or links); (0, 0) when the
// folder cannot be listed.
CacheUsage cache_usage(const std::filesystem::path& folder);

// Deletes every regular file one level deep (in-flight files too); the number
// deleted, or the last deletion error when any failed.
tl::expected<std::uint64_t, std::error_code> clear_files(const std::filesystem::path& folder);

}  // namespace larkspin::fs_util

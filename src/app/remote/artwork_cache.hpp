#pragma once
// The folder of server pictures kept per profile ("remote-artwork"): covers
// named "<hash>.<jpg|png|webp|gif>", pictures being written named
// "<hash>.part-<pid>-<n>". The folder is held to a size bound by removing the
// covers whose last-modified time is oldest; serving a cover renews that time,
// so the bound removes the least recently used. Blocking file work; any thread.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::remote::artwork {

inline constexpr std::uint64_t kArtworkCacheBound = 536'870'912;

struct ArtworkCacheInfo {
    std::uint64_t bytes = 0;   // covers and pictures being written
    std::uint64_t covers = 0;  // covers alone
};

constexpr auto describe(wire::Tag<ArtworkCacheInfo>) {
    using R = ArtworkCacheInfo;
    return wire::record<R>("ArtworkCacheInfo", wire::field("bytes", &R::bytes),
                           wire::field("covers", &R::covers));
}

// At least 3 characters ending in "jpg", "png", "webp" or "gif" (case-sensitive).
bool is_image_name(std::string_view name) noexcept;
// Holds ".part-".
bool is_temporary_name(std::string_view name) noexcept;
// The name a picture is written under before it takes its cover name:
// "<hash>.part-<pid>-<n>"; and the writer's id read back from a name of exactly
// that shape (none for any other name).
std::string temporary_name(std::string_view hash, pid_t pid, std::uint64_t n);
std::optional<pid_t> temporary_writer(std::string_view name);
// The stored extension of a Content-Type: the part before ";", trimmed, as
// "image/webp", "image/png" or "image/gif"; anything else is "jpg".
std::string_view image_extension_for_mime(std::string_view content_type) noexcept;

namespace image_cache {

struct ImageFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified;
};
struct ImageScan {
    std::uint64_t total_bytes = 0;  // covers and pictures being written
    std::uint64_t files = 0;        // covers alone
    std::vector<ImageFile> images;  // the covers, least recently modified first
};
// The folder as the directory listing reports it; nothing is opened, and a
// folder under a picture's name counts with its own size. An entry that cannot
// be examined is skipped; a folder that cannot be listed gives 0, 0 and no covers.
ImageScan scan(const std::filesystem::path& folder);

}  // namespace image_cache

// Sizes and counts of image_cache::scan.
ArtworkCacheInfo cache_stats(const std::filesystem::path& folder);
// Removes the oldest covers until the folder holds at most `bound` bytes;
// pictures being written count but are never removed. Failures are swallowed.
void prune_cache(const std::filesystem::path& folder, std::uint64_t bound);
// Deletes every cover and picture being written (a file already gone is fine);
// other files and the folder stay. A missing folder is a success.
tl::expected<void, std::error_code> clear_cache_files(const std::filesystem::path& folder);
// Sets the file's last-modified time to now; a failure is ignored.
void touch_modified(const std::filesystem::path& file) noexcept;

}  // namespace larkspin::remote::artwork

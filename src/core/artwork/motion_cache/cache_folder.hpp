#pragma once
// Folder-wide operations on a media cache folder: pruning it to a byte budget,
// emptying it and measuring it. None of them fails; what cannot be listed,
// read or deleted is skipped. Sub-folders are never entered. Blocking.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace larkspin::motion_cache {

// The ending of a video's partial file, written before it is moved into place.
inline constexpr std::string_view kPartSuffix = ".part";

// A ".part" file last written this long ago belongs to an abandoned download.
inline constexpr std::int64_t kAbandonedPartSeconds = 600;

// Deletes abandoned partial files, then the oldest cached videos (extension
// exactly "mp4"; equal times in listing order) until the videos' total is at
// most `budget` bytes. A video that cannot be deleted stays and the next
// oldest goes instead. Partial files younger than the abandonment age and files
// of other kinds are neither counted nor deleted.
void prune(const std::filesystem::path& folder, std::uint64_t budget) noexcept;

// Deletes every file whose name ends with ".mp4" or ".part" (case-sensitive).
void clear_dir(const std::filesystem::path& folder) noexcept;

struct DirStats {
    std::uint64_t total_bytes = 0;  // ".mp4" and ".part" files
    std::uint64_t video_count = 0;  // ".mp4" files only
};

// 0 and 0 for a folder that cannot be listed (it is not created).
DirStats dir_stats(const std::filesystem::path& folder) noexcept;

}  // namespace larkspin::motion_cache

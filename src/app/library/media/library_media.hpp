#pragma once
// Clips and canvases kept beside the music: with the application setting
// "media.clips_in_library" on, a new clip goes into ".larkspin/canvas" or
// ".larkspin/motion" of the library folder that holds the track, falling back to
// the application's own folder whenever the library folder will not take it.
// Readers look in the library folder first, then in the application folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::library::library_media {

inline constexpr std::string_view kClipsInLibraryKey = preferences::setting::clips_in_library.key;
// The size limit the canvas and motion-artwork writers pass.
inline constexpr std::uint64_t kClipSizeLimit = 268'435'456;

// On only for the stored values "true" and "1"; a missing row or a failed read
// (logged) is off.
bool clips_in_library(db::Pool& app_pool);
// Stores "true" or "false" as a bool setting. Fails with the database error.
tl::expected<void, AppError> set_clips_in_library(db::Pool& app_pool, bool enabled);

// The library media directory of a library folder path: none for a network location.
std::optional<std::filesystem::path> media_dir_of(std::string_view folder_path, bool motion);

// The media directory of the track's library folder; none without one (a failed
// read is logged).
std::optional<std::filesystem::path> track_media_dir(db::Pool& pool, std::int64_t track_id, bool motion);
// The media directories of the album's local folders, ordered by folder path; a
// failed read is logged and gives none.
std::vector<std::filesystem::path> album_media_dirs(db::Pool& pool, std::int64_t album_id, bool motion);

// The directory to write to: the library media directory once it exists
// (created with its parents), else the application directory. Never fails.
std::filesystem::path prepare_media_dir(const std::filesystem::path& app_dir,
                                        const std::optional<std::filesystem::path>& library_dir);

// Places the clip in `target`; when that fails in a directory other than
// `app_dir`, logs once and tries `app_dir`, whose outcome is the answer.
tl::expected<std::string, AppError> place_clip(const std::filesystem::path& target,
                                               const std::filesystem::path& app_dir,
                                               const std::filesystem::path& source, std::uint64_t limit);

// The first of dir/stem.extension over `dirs` that exists; none when the stem or
// the extension is not a plain file name.
std::optional<std::filesystem::path> find_track_media(const std::vector<std::filesystem::path>& dirs,
                                                      std::string_view stem, std::string_view extension);

}  // namespace larkspin::library::library_media

#pragma once
// The covers of user playlists and custom smart playlists: the automatic mosaic
// of the album artworks of the first tracks, rebuilt after membership changes,
// and the user's own picture. Generated smart playlists keep the covers their
// generators write; nothing here changes them. Blocking (SQLite, picture work):
// run on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin {
class AppState;
class AppPaths;
}

namespace larkspin::playlists {

// Where a rebuild reads album artworks and writes covers.
struct CoverFolders {
    std::filesystem::path artwork;        // the profile's artwork folder
    std::filesystem::path metadata_artwork;  // covers, named <hash>.jpg
};

CoverFolders cover_folders(const AppState& state, std::int64_t profile_id);

struct RebuildOptions {
    bool force = false;             // store even over the user's own picture
    bool clear_when_empty = false;  // no usable artwork and no track: drop the cover
};

// Composes the mosaic of the first four distinct available album artworks whose
// files exist and stores it. Without force the store only happens while the cover
// is still automatic and the playlist still holds a track, so a picture the user
// set meanwhile stays. One rebuild at a time in the whole process.
tl::expected<void, AppError> rebuild_auto_cover(db::Pool& pool, const CoverFolders& folders, std::int64_t playlist_id,
                                                RebuildOptions options);

// The upkeep after a committed membership change; never fails its caller (a
// failure is logged as a warning).
void regenerate_auto_cover(db::Pool& pool, const CoverFolders& folders, std::int64_t playlist_id);

// Logs the warning "playlist cover: command failed" of a failed cover command
// ("clear", "regenerate", "set_from_file" or "preview"; no playlist for the
// preview). The commands log their own failures; a refusal made before they
// run (of the path they are given) is logged through this too.
void log_command_failure(std::string_view command, std::optional<std::int64_t> playlist_id, const AppError& error);

// The cover commands.
tl::expected<void, AppError> clear_playlist_cover(const AppState& state, std::int64_t playlist_id);
tl::expected<void, AppError> regenerate_playlist_auto_cover(const AppState& state, std::int64_t playlist_id);
tl::expected<void, AppError> set_playlist_cover_from_file(const AppState& state, std::int64_t playlist_id,
                                                          const std::filesystem::path& file);
tl::expected<std::string, AppError> preview_playlist_cover_from_file(const std::filesystem::path& file);

}  // namespace larkspin::playlists

#pragma once
// Album motion covers: the user's own video set on an album (stored by hash and
// remembered in "album_motion_artwork"), which always wins, else what the
// metadata plug-ins' album information names. Every function blocks (database,
// files, plug-in calls): blocking-pool bodies only.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/media/media_answers.hpp"
#include "app/library/media/remote_media.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::plugins {
class EnricherCalls;
}

namespace larkspin::library::motion_artwork {

// Whether the album has a manual motion cover row (its file may be gone).
tl::expected<bool, AppError> has_manual_album_motion_artwork(const AppState& state, std::int64_t album_id);

// Stores the file (an MP4 of at most 256 MiB) in the album's first library media
// folder when the clip location setting says so, else in the profile's motion
// folder, and makes it the album's motion cover. The file it replaces stays.
tl::expected<void, AppError> set_album_motion_artwork_from_file(const AppState& state, std::int64_t album_id,
                                                                const std::string& file_path);

// Forgets the album's manual motion cover; its file stays.
tl::expected<void, AppError> clear_album_motion_artwork(const AppState& state, std::int64_t album_id);

struct MotionQuery {
    std::string artist;
    std::string album;
    std::optional<std::int64_t> album_id;  // without it the manual cover is not consulted
};

// The album's manual motion cover when its file is there (also offline, without
// asking any plug-in); else, online, the first usable motion cover of the
// enabled metadata plug-ins (all three versions), its square video through the
// cache when the cache is on. Fails on a profile or database error of the manual
// step, or when the plug-ins cannot be listed.
tl::expected<std::optional<MotionArtwork>, AppError> fetch_album_motion_artwork(const AppState& state,
                                                                                const framework::AppHandle& app,
                                                                                plugins::EnricherCalls& calls,
                                                                                const MotionQuery& query,
                                                                                const RemoteMediaCache& cache);

}  // namespace larkspin::library::motion_artwork

#pragma once
// Track canvases: the user's own video set on a track (stored by hash and
// remembered in "track_canvas"), and the lookup that asks the canvas plug-ins
// for one by the track's names. Every function blocks (database, files, plug-in
// calls): blocking-pool bodies only.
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

namespace larkspin::library::canvas {

// The track's canvas file, library media folder first, then the profile's canvas
// folder; none without a row or when the file is gone. A file in a library
// folder has that folder opened to the asset protocol. Fails with the profile's
// or the database's error.
tl::expected<std::optional<TrackCanvas>, AppError> get_track_canvas(const AppState& state,
                                                                    const framework::AppHandle& app,
                                                                    std::int64_t track_id);

// Stores the file (an MP4 of at most 256 MiB) beside the music when the clip
// location setting says so, else in the profile's canvas folder, and makes it the
// track's canvas. The file it replaces stays on disk.
tl::expected<void, AppError> set_track_canvas_from_file(const AppState& state, std::int64_t track_id,
                                                        const std::string& file_path);

// Forgets the track's canvas; its file stays.
tl::expected<void, AppError> clear_track_canvas(const AppState& state, std::int64_t track_id);

struct CanvasQuery {
    std::string artist;
    std::string title;
    std::optional<std::string> album;
    std::optional<std::uint32_t> duration_ms;
};

// The first usable canvas the enabled canvas plug-ins offer: a safe remote URL,
// or its copy in the cache when the cache is on. None in offline mode, without
// canvas plug-ins or when none offers one. Fails only when the plug-ins cannot
// be listed; each plug-in's problem is logged and skipped.
tl::expected<std::optional<PluginCanvas>, AppError> fetch_track_canvas(plugins::EnricherCalls& calls,
                                                                       const CanvasQuery& query,
                                                                       const RemoteMediaCache& cache);

}  // namespace larkspin::library::canvas

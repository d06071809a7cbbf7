// Track canvases: the user's own canvas of a track and the canvas plug-ins' offer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/track/track_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/canvas.hpp"
#include "app/state/app_state.hpp"
#include "core/plugins/enricher_calls.hpp"

namespace larkspin::commands {

namespace {

namespace canvas = library::canvas;

// Serves the canvases of tracks by forwarding to the library's canvas module. Reading, setting and
// clearing work on a track id, whereas the plug-in request describes the track by artist, title,
// album and duration and takes no id. The state goes along in all four, in the last one just to
// find the download cache. Errors of the module are returned unchanged.
tl::expected<std::optional<library::TrackCanvas>, AppError> get_track_canvas(
    std::shared_ptr<AppState> state, std::shared_ptr<framework::AppHandle> app, std::int64_t track_id) {
    return canvas::get_track_canvas(*state, *app, track_id);
}

tl::expected<void, AppError> set_track_canvas_from_file(std::shared_ptr<AppState> state, std::int64_t track_id,
                                                        std::string file_path) {
    // The path is chosen by the caller, so it is checked before the canvas module is called; a
    // refusal returns here and the track keeps the canvas it had.
    if (auto file = caller_path("filePath", file_path); !file) return tl::unexpected(std::move(file.error()));
    return canvas::set_track_canvas_from_file(*state, track_id, file_path);
}

tl::expected<void, AppError> clear_track_canvas(std::shared_ptr<AppState> state, std::int64_t track_id) {
    return canvas::clear_track_canvas(*state, track_id);
}

// Album and duration may be absent and are then passed on as empty optionals; artist and title are
// required by type, though nothing here tests them for content.
tl::expected<std::optional<library::PluginCanvas>, AppError> fetch_track_canvas(
    std::shared_ptr<AppState> state, std::shared_ptr<plugins::EnricherCalls> calls, std::string artist,
    std::string title, std::optional<std::string> album, std::optional<std::uint32_t> duration_ms) {
    // The query is filled by position, and artist and title share a type, so their order matters.
    // The texts are moved into it, which leaves the parameters unusable afterwards.
    return canvas::fetch_track_canvas(
        *calls, canvas::CanvasQuery{std::move(artist), std::move(title), std::move(album), duration_ms},
        library::canvas_download_cache(*state));
}

}  // namespace

void register_canvas_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Profile database, files and plug-in calls: blocking pool.
    table.add(async_blocking_command("get_track_canvas", get_track_canvas, inject<AppState>("state"), app_param,
                                     arg<std::int64_t>("trackId")));
    // The name "filePath" is the same one the handler gives to caller_path; change both together.
    table.add(async_blocking_command("set_track_canvas_from_file", set_track_canvas_from_file,
                                     inject<AppState>("state"), arg<std::int64_t>("trackId"),
                                     arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_track_canvas", clear_track_canvas, inject<AppState>("state"),
                                     arg<std::int64_t>("trackId")));
    // Needs no app handle, unlike get_track_canvas: the plug-in calls are injected as an object of
    // their own.
    table.add(async_blocking_command("fetch_track_canvas", fetch_track_canvas, inject<AppState>("state"),
                                     inject<plugins::EnricherCalls>("plugin_calls"), arg<std::string>("artist"),
                                     arg<std::string>("title"), arg<std::optional<std::string>>("album"),
                                     arg<std::optional<std::uint32_t>>("durationMs")));
}

}  // namespace larkspin::commands

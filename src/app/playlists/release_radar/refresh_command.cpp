/*
 * Rebuilds the Release Radar playlist of the active profile and reports the result to the
 * interface. The order is fixed: wait out library scans, lease the active profile, compare it with
 * the wanted one, rebuild, then send the event. An error from the lease or the rebuild returns
 * before an event is sent.
 */
#include "app/playlists/release_radar/refresh_command.hpp"

#include <utility>

#include "app/scan/scan_wait.hpp"
#include "app/playlists/release_radar/playlist.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/repository/placeholders.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::release_radar {

void wait_for_library_scans(const TaskHandle* task) {
    if (task)
        scan::wait_for_library_scans([task] { return task->is_cancelled(); });
    else
        scan::wait_for_library_scans();
}

tl::expected<RadarRebuild, AppError> refresh_profile_playlist(const AppState& state, const framework::AppHandle* app,
                                                              const std::string& description,
                                                              std::optional<std::int64_t> only_profile) {
    // A scan rewrites the tracks the rebuild matches against; rebuilding beside it
    // would miss what it is about to add.
    wait_for_library_scans();
    // Read after the wait, which can be long: the profile active now is the one rebuilt.
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    // The default result has rebuilt false, which tells this case from a rebuild that left no
    // playlist, where rebuilt is true and the id is empty.
    if (only_profile && *only_profile != profile_id) return RadarRebuild{};
    const auto target = state.paths().profile_artwork_target(profile_id);
    auto id = retry_busy([&] { return refresh_playlist(*leased, target, description); });
    if (!id) return tl::unexpected(std::move(id.error()));
    // Sent after the write, so a listener that reads the playlist on this event finds the new
    // state.
    if (app != nullptr)
        app->emit(playlist_import::kPlaylistChangedEvent, *id ? std::to_string(**id) : std::string("null"));
    return RadarRebuild{true, *id};
}

tl::expected<std::optional<std::int64_t>, AppError> refresh_active_playlist(const AppState& state,
                                                                            framework::AppHandle* app,
                                                                            const std::string& description) {
    auto rebuild = refresh_profile_playlist(state, app, description, std::nullopt);
    if (!rebuild) return tl::unexpected(std::move(rebuild.error()));
    return rebuild->playlist_id;
}

}  // namespace larkspin::release_radar

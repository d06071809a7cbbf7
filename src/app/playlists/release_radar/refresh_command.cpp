#include "app/playlists/release_radar/refresh_command.hpp"

#include <utility>

#include "app/db/busy_retry.hpp"
#include "app/scan/scan_wait.hpp"
#include "app/playlists/release_radar/playlist.hpp"
#include "app/state/app_state.hpp"
#include "core/repository/placeholders.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::release_radar {

tl::expected<RadarRebuild, AppError> refresh_profile_playlist(const AppState& state, const framework::AppHandle* app,
                                                              const std::string& description,
                                                              std::optional<std::int64_t> only_profile) {
    // A scan rewrites the tracks the rebuild matches against; rebuilding beside it
    // would miss what it is about to add.
    scan::wait_for_library_scans();
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    if (only_profile && *only_profile != profile_id) return RadarRebuild{};
    const auto target = state.paths().profile_artwork_target(profile_id);
    auto id = db_busy::retry_busy([&] { return refresh_playlist(*leased, target, description); });
    if (!id) return tl::unexpected(std::move(id.error()));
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

/*
 * Answers a playlist's tracks in three steps, each of which ends the call with its own error:
 * finding the active profile, reading its rows, and building the page from them with that
 * profile's artwork folder.
 */
#include "app/playlists/track_listing.hpp"

#include <utility>

#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::playlists {

tl::expected<library::TrackPage, AppError> list_playlist_tracks(const AppState& state, std::int64_t playlist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Both names refer into active, which has to stay alive for as long as they are used.
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto rows = TrackRepository(*leased).playlist_tracks(playlist_id);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // The thumbnail look-ups run as one blocking task; one that throws did not complete.
    auto page = base::run_blocking_task([&] { return library::track_list::track_page(std::move(*rows), artwork_dir); });
    if (!page) return tl::unexpected(AppError::other("list_playlist_tracks join: " + page.error()));
    return std::move(*page);
}

}  // namespace larkspin::playlists

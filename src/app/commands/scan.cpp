// The library scan's commands.
#include <memory>

#include "app/commands/groups.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/scan/artist_images_rescan.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Rescans the active profile's local artist images, giving the scan the profile's database and
// artwork folder, and returns its summary or the error of a missing profile.
tl::expected<scan::ArtistImageRescanSummary, AppError> rescan_local_artist_images(std::shared_ptr<AppState> state) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Binds by reference, so the lease stays inside `active` and lasts until the scan has
    // returned.
    auto& [leased, profile_id] = *active;
    return scan::rescan_local_artist_images(*leased, state->paths().profile_artwork_dir(profile_id));
}

}  // namespace

void register_scan_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Folder searches and one write per artist: blocking pool.
    table.add(async_blocking_command("rescan_local_artist_images", rescan_local_artist_images, inject<AppState>("state")));
}

}  // namespace larkspin::commands

// The rescan_local_artist_images command.
#include <memory>

#include "app/commands/artist/artist_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/scan/active_folder.hpp"
#include "app/scan/artist_images_rescan.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

// Rescans artist images for the active profile, handing the scan module the leased database and
// the profile's artwork folder. Without an active profile the error is returned and no scan
// starts.
tl::expected<scan::ArtistImageRescanResult, AppError> rescan_local_artist_images(std::shared_ptr<AppState> state) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // The names refer into active, which keeps the lease until the scan returns. Taking both from
    // one call keeps database and folder on the same profile: id 3 scans with
    // profile_artwork_dir(3).
    auto& [leased, profile_id] = *active;
    return scan::rescan_local_artist_images(*leased, state->paths().profile_artwork_dir(profile_id));
}

}  // namespace

void register_artist_scan_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("rescan_local_artist_images", rescan_local_artist_images, inject<AppState>("state")));
}

}  // namespace larkspin::commands

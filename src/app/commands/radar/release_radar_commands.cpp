// Thin layers over the release radar; SQLite and network work, so the bodies run
// on the blocking pool.
#include "app/commands/radar/radar_commands.hpp"

#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/playlists/release_radar/list.hpp"
#include "app/playlists/release_radar/scan.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using RadarState = std::shared_ptr<AppState>;

// The namespace qualifier selects the function of the same name in release_radar; without it the
// call would name this wrapper itself.
auto release_radar_list(RadarState state) { return release_radar::release_radar_list(*state); }

// Needs a non-empty handle, because it is dereferenced both for the services and for the scan.
auto release_radar_scan(RadarState state, std::shared_ptr<framework::AppHandle> app, bool rescan,
                    std::string description) {
    // Held in a local so that the services outlive the scan that uses them.
    const auto services = release_radar::scan_services(*app);
    return release_radar::release_radar_scan(*state, *app, services, rescan, description);
}

}  // namespace

void register_release_radar_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // Listing needs the state alone; the scan below also takes the handle and two arguments from
    // the caller.
    table.add(async_blocking_command("release_radar_list", release_radar_list, state));
    table.add(async_blocking_command("release_radar_scan", release_radar_scan, state, app_param, arg<bool>("rescan"),
                                     arg<std::string>("playlistDescription")));
}

}  // namespace larkspin::commands

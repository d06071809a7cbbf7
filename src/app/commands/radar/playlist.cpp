// The release_radar_refresh_playlist command.
#include <memory>
#include <string>

#include "app/commands/radar/radar_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/playlists/mixes/regenerate_all.hpp"
#include "app/playlists/release_radar/refresh_command.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;

// Both shared pointers are taken by value, which keeps their objects alive for the whole blocking
// call. The handle goes on as a raw pointer, so an empty one arrives as null.
auto release_radar_refresh_playlist(State state, std::shared_ptr<framework::AppHandle> app, std::string description) {
    return release_radar::refresh_active_playlist(*state, app.get(), description);
}

}  // namespace

void register_release_radar_playlist_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The list follows the function's parameters: state, handle, then the text the caller sends as
    // "playlistDescription".
    table.add(async_blocking_command("release_radar_refresh_playlist", release_radar_refresh_playlist, state, app_param,
                                     arg<std::string>("playlistDescription")));
}

}  // namespace larkspin::commands

// Thin layers over the mix generators; SQLite and picture work, so the bodies run
// on the blocking pool.
#include "app/commands/playlists/mix_commands.hpp"

#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/playlists/mixes/regenerate_all.hpp"
#include "app/playlists/release_radar/refresh_command.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;

auto mix_cmd_daily(State state) { return mixes::regenerate_daily_mixes(*state); }
auto mix_cmd_on_repeat(State state) { return mixes::regenerate_on_repeat(*state); }
auto mix_cmd_all(State state, mixes::MixLabels labels) { return mixes::regenerate_all(*state, labels); }
auto mix_cmd_release_radar(State state, std::shared_ptr<framework::AppHandle> app, std::string description) {
    return release_radar::refresh_active_playlist(*state, app.get(), description);
}

}  // namespace

void register_mix_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("regenerate_daily_mixes", mix_cmd_daily, state));
    table.add(async_blocking_command("regenerate_on_repeat", mix_cmd_on_repeat, state));
    table.add(async_blocking_command("regenerate_all_smart_playlists", mix_cmd_all, state,
                                     arg<mixes::MixLabels>("labels")));
    table.add(async_blocking_command("release_radar_refresh_playlist", mix_cmd_release_radar, state, app_param,
                                     arg<std::string>("playlistDescription")));
}

}  // namespace larkspin::commands

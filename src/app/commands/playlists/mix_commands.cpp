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

// Exposes the generated playlists as commands: daily mixes, on repeat, the full regeneration and
// the release radar's playlist. The first two need nothing but the state; the other two also take
// text from the caller, as labels or a description.
auto regenerate_daily_mixes(State state) { return mixes::regenerate_daily_mixes(*state); }
auto regenerate_on_repeat(State state) { return mixes::regenerate_on_repeat(*state); }
auto regenerate_all_smart_playlists(State state, mixes::MixLabels labels) { return mixes::regenerate_all(*state, labels); }
// The handle arrives as a shared_ptr and is lent to the module as a raw pointer, valid for the
// length of this call because the parameter still owns a share.
auto release_radar_refresh_playlist(State state, std::shared_ptr<framework::AppHandle> app, std::string description) {
    return release_radar::refresh_active_playlist(*state, app.get(), description);
}

}  // namespace

void register_mix_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("regenerate_daily_mixes", regenerate_daily_mixes, state));
    table.add(async_blocking_command("regenerate_on_repeat", regenerate_on_repeat, state));
    table.add(async_blocking_command("regenerate_all_smart_playlists", regenerate_all_smart_playlists, state,
                                     arg<mixes::MixLabels>("labels")));
    // The caller's name for the text is "playlistDescription"; it reaches the wrapper's
    // description parameter by its position as the last descriptor, not by name.
    table.add(async_blocking_command("release_radar_refresh_playlist", release_radar_refresh_playlist, state, app_param,
                                     arg<std::string>("playlistDescription")));
}

}  // namespace larkspin::commands

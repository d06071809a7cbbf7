// The regenerate_all_smart_playlists command.
#include <memory>
#include <string>

#include "app/commands/playlist/playlist_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/playlists/mixes/regenerate_all.hpp"
#include "app/playlists/release_radar/refresh_command.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;

// Runs the mix module's full regeneration as one command, passing along the labels the caller
// supplies and returning the module's result as it is.
auto regenerate_all_smart_playlists(State state, mixes::MixLabels labels) { return mixes::regenerate_all(*state, labels); }

}  // namespace

void register_smart_playlist_regeneration_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The labels are decoded from the single argument "labels" into a MixLabels before the wrapper
    // runs, so the wrapper never sees the raw argument.
    table.add(async_blocking_command("regenerate_all_smart_playlists", regenerate_all_smart_playlists, state,
                                     arg<mixes::MixLabels>("labels")));
}

}  // namespace larkspin::commands

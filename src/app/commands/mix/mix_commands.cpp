// Thin layers over the mix generators; SQLite and picture work, so the bodies run
// on the blocking pool.
#include "app/commands/mix/mix_commands.hpp"

#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/playlists/mixes/regenerate_all.hpp"
#include "app/playlists/release_radar/refresh_command.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;

auto regenerate_daily_mixes(State state) { return mixes::regenerate_daily_mixes(*state); }

}  // namespace

void register_mix_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("regenerate_daily_mixes", regenerate_daily_mixes, state));
}

}  // namespace larkspin::commands

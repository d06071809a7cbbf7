// The regenerate_on_repeat command.
#include <memory>
#include <string>

#include "app/commands/repeat/repeat_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/playlists/mixes/regenerate_all.hpp"
#include "app/playlists/release_radar/refresh_command.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;

// Runs the on-repeat regeneration of the mixes code on the injected state and hands its result
// back unchanged; the deduced return type follows that function.
auto regenerate_on_repeat(State state) { return mixes::regenerate_on_repeat(*state); }

}  // namespace

void register_on_repeat_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The interface sends no arguments, and the work runs on the blocking pool.
    table.add(async_blocking_command("regenerate_on_repeat", regenerate_on_repeat, state));
}

}  // namespace larkspin::commands

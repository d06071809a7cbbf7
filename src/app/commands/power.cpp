// Keeping the display on while the interface shows something the user watches.
#include "app/commands/groups.hpp"
#include "app/dispatch/command_builder.hpp"
#include "platform/power/worker.hpp"

namespace larkspin::commands {
namespace {

// The hold lives in the keep-awake worker; a worker that never started drops it.
tl::expected<void, AppError> player_hold_display(bool held) {
    (void)power::hold_display(held);
    return {};
}

}  // namespace

void register_power_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("player_hold_display", player_hold_display, arg<bool>("held")));
}

}  // namespace larkspin::commands

// The complete_recovery command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/recovery/recovery_commands.hpp"
#include "app/dispatch/command_builder.hpp"

namespace larkspin::commands {

namespace {

// Recovery of the interface's skin needs nothing from the back end.
void complete_recovery() {}

}  // namespace

void register_recovery_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("complete_recovery", complete_recovery));
}

}  // namespace larkspin::commands

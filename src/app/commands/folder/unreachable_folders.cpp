// The take_unreachable_folders command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/folder/folder_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/unreachable_folders.hpp"

namespace larkspin::commands {

namespace {

// Returns the list that scan_folder::take_unreachable gives, through a command that takes no
// arguments and has no error result of its own.
std::vector<std::string> take_unreachable_folders() { return scan_folder::take_unreachable(); }

}  // namespace

void register_unreachable_folder_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Registered with sync_command, so this one does not go through the blocking pool.
    table.add(sync_command("take_unreachable_folders", take_unreachable_folders));
}

}  // namespace larkspin::commands

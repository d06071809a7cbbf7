#pragma once
// The command groups of share/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// save_share_image.
void register_share_image_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

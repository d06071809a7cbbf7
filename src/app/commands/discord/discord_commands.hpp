#pragma once
// The command groups of discord/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_discord_rpc_enabled, set_discord_rpc_enabled.
void register_discord_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

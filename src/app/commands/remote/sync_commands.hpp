#pragma once
// remote_sync_now: one sync pass of the active profile, answered with its report.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_remote_sync_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

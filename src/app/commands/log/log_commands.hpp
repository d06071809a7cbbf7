#pragma once
// The command groups of log/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_log_dir, get_sqlite_version, open_log_folder, read_recent_logs (synchronous).
void register_log_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

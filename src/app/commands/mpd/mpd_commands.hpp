#pragma once
// The command groups of mpd/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// mpd_get_config, mpd_get_status, mpd_set_config.
void register_mpd_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

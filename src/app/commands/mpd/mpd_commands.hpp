#pragma once
// The MPD server's settings page: mpd_get_config, mpd_set_config, mpd_get_status.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_mpd_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

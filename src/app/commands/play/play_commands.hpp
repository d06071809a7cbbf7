#pragma once
// The command groups of play/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_profile_stats, play_history_months, list_play_history,
// list_recent_plays.
void register_history_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The custom smart playlist commands.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// create_custom_smart_playlist, update_custom_smart_playlist,
// regenerate_custom_smart_playlist, count_custom_smart_playlist,
// get_custom_smart_playlist_rules.
void register_smart_playlist_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

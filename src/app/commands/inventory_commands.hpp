#pragma once
// The library inventory's commands.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// inventory_summary, inventory_tracks, inventory_phantom_artists.
void register_inventory_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

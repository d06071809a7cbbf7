#pragma once
// The command groups of inventory/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// inventory_summary, inventory_tracks, inventory_phantom_artists.
void register_inventory_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

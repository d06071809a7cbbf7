#pragma once
// The release radar's list and scan.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// release_radar_list, release_radar_scan.
void register_release_radar_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

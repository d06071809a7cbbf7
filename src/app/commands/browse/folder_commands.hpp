#pragma once
// The folder view's commands.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_folders, browse_folders, list_folder_tracks, folder_track_ids.
void register_folder_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The command groups of folder/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// open_data_folder.
void register_data_folder_commands(dispatch::CommandTable& table);
// list_folders, browse_folders, list_folder_tracks, folder_track_ids.
void register_folder_commands(dispatch::CommandTable& table);
// add_folder_to_library, set_folder_watched, count_folder_play_events, remove_folder_from_library.
void register_library_folder_commands(dispatch::CommandTable& table);
// The library scan: rescan_local_artist_images.
void register_scan_commands(dispatch::CommandTable& table);
// take_unreachable_folders.
void register_unreachable_folder_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

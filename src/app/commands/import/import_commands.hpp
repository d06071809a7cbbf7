#pragma once
// The command groups of import/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// import_dropped.
void register_dropped_import_commands(dispatch::CommandTable& table);
// import_playlist_file, import_playlist_deezer, list_playlist_placeholders,
// remove_playlist_placeholder.
void register_playlist_import_commands(dispatch::CommandTable& table);
// import_lrc_file.
void register_lrc_import_commands(dispatch::CommandTable& table);
// import_profile.
void register_profile_archive_import_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The playlist import commands and the placeholders they leave.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// import_playlist_file, import_playlist_deezer, list_playlist_placeholders,
// remove_playlist_placeholder.
void register_playlist_import_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

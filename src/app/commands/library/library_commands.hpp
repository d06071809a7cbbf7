#pragma once
// The library's own commands: libraries and their folders, removal, rescans,
// drop import, duplicates, the library media setting and the desktop lyrics
// window's status.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_library_commands(dispatch::CommandTable& table);

// The parts registered by register_library_commands, one per source file.
namespace library_groups {
void add_library_edit_commands(dispatch::CommandTable& table);
void add_library_folder_commands(dispatch::CommandTable& table);
void add_library_import_commands(dispatch::CommandTable& table);
void add_duplicate_commands(dispatch::CommandTable& table);
void add_library_media_commands(dispatch::CommandTable& table);
void add_desktop_lyrics_commands(dispatch::CommandTable& table);
}  // namespace library_groups

}  // namespace larkspin::commands

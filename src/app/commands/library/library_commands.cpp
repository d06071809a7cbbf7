#include "app/commands/library/library_commands.hpp"

namespace larkspin::commands {

void register_library_commands(dispatch::CommandTable& table) {
    library_groups::add_library_edit_commands(table);
    library_groups::add_library_folder_commands(table);
    library_groups::add_library_import_commands(table);
    library_groups::add_duplicate_commands(table);
    library_groups::add_library_media_commands(table);
    library_groups::add_desktop_lyrics_commands(table);
}

}  // namespace larkspin::commands

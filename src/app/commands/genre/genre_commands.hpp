#pragma once
// The command groups of genre/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_genres, get_genre_detail, set_genre_artwork_from_file,
// clear_genre_artwork.
void register_genre_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

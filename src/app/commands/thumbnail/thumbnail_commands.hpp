#pragma once
// The command groups of thumbnail/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// regenerate_thumbnails, prune_cached_album_covers.
void register_artwork_maintenance_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

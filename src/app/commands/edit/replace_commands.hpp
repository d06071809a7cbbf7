#pragma once
// Replacing a track's file by another copy: the check the interface asks before,
// and the replacement.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// check_track_replacement, replace_track_file.
void register_replace_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

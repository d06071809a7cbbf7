#pragma once
// The command groups of clip/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_track_clip, get_remote_track_clip, get_clip_gain.
void register_clip_commands(dispatch::CommandTable& table);
// set_clips_in_library, get_clips_in_library.
void register_library_media_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The web view's media commands: a track's clip and the gain its sound plays
// at, and saving the share image.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_track_clip, get_remote_track_clip, get_clip_gain.
void register_clip_commands(dispatch::CommandTable& table);
// save_share_image.
void register_share_image_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

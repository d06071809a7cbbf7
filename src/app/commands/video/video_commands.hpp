#pragma once
// The command groups of video/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_local_video_base_url.
void register_video_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

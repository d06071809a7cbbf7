#pragma once
// Direct access to a server track's media: its stream address, the server's
// transcoding capacity, a server picture as a local file, and the clip and
// canvas addresses.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// remote_stream_url, remote_transcode_status, remote_artwork,
// remote_track_clip, remote_track_canvas.
void register_remote_media_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The tag editor's commands: stamps, single and batch tag edits, the cover of a
// track, the re-read of its folder, and the free-form tag columns.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_track_file_stamp, update_track_tags, update_tracks_batch,
// update_track_cover, reread_track_folder, list_track_tag_keys, list_track_tag_values.
void register_edit_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

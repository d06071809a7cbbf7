#pragma once
// The command groups of tag/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// tag_workshop_match, search_album_tag_sources, fetch_album_tag_proposals.
void register_tag_workshop_match_commands(dispatch::CommandTable& table);
// tag_workshop_open, tag_workshop_preview, tag_workshop_batches, tag_workshop_batch_files.
void register_tag_workshop_commands(dispatch::CommandTable& table);
// tag_workshop_apply, tag_workshop_undo.
void register_tag_workshop_write_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

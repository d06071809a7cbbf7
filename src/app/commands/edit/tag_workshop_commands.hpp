#pragma once
// The tag workshop's commands that read before or after a write: opening a
// source, previewing changes, and the history of applied batches.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// tag_workshop_open, tag_workshop_preview, tag_workshop_batches, tag_workshop_batch_files.
void register_tag_workshop_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The tag workshop's writing commands: applying a batch of changes and undoing
// a journalled batch.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// tag_workshop_apply, tag_workshop_undo.
void register_tag_workshop_write_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The two commands that carry a whole playlist across the companion-server
// link: the entry-by-entry preview and the conversion itself.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_remote_conversion_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

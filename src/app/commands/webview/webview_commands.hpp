#pragma once
// The command groups of webview/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// sync_webview_memory.
void register_webview_memory_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The commands that call into running plug-ins: the interface extensions'
// sidebar entries, views and events, and a source plug-in's entries, tracks and
// stream address.

namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_ui_plugins, plugin_ui_render, plugin_ui_event, plugin_list_entries,
// plugin_resolve, plugin_stream_url.
void register_plugin_call_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

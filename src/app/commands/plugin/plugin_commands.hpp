#pragma once
// The command groups of plugin/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_ui_plugins, plugin_ui_render, plugin_ui_event, plugin_list_entries,
// plugin_resolve, plugin_stream_url.
void register_plugin_call_commands(dispatch::CommandTable& table);
// list_installed_plugins, get_plugin_info, set_plugin_enabled, get_plugin_options,
// set_plugin_option, get_plugin_favorites, set_plugin_favorites,
// list_plugin_marketplace, install_plugin_from_registry, uninstall_plugin,
// open_plugins_folder, plugin_attention_history.
void register_plugin_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

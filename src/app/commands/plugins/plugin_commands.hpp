#pragma once
// The plug-in commands: the installed list and its switch, options, favourites,
// the store and its installer, the uninstaller, the plug-ins folder and the
// plug-ins whose credentials were refused.

namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_installed_plugins, get_plugin_info, set_plugin_enabled, get_plugin_options,
// set_plugin_option, get_plugin_favorites, set_plugin_favorites,
// list_plugin_marketplace, install_plugin_from_registry, uninstall_plugin,
// open_plugins_folder, plugin_attention_history.
void register_plugin_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

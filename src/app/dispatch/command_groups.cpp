#include "app/commands/groups.hpp"
#include "app/dispatch/command_table.hpp"

namespace larkspin::dispatch {

CommandTable build_command_table() {
    CommandTable table;
    commands::register_log_commands(table);
    commands::register_app_info_commands(table);
    commands::register_changelog_commands(table);
    commands::register_offline_commands(table);
    commands::register_task_commands(table);
    commands::register_profile_switch_commands(table);
    commands::register_shell_commands(table);
    commands::register_window_pref_commands(table);
    commands::register_interface_pref_commands(table);
    commands::register_sidebar_pin_commands(table);
    commands::register_profile_commands(table);
    commands::register_player_output_commands(table);
    return table;
}

}  // namespace larkspin::dispatch

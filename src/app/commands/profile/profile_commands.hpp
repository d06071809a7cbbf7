#pragma once
// The command groups of profile/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// export_profile.
void register_profile_export_commands(dispatch::CommandTable& table);
// preview_profile_archive, import_profile.
void register_profile_import_commands(dispatch::CommandTable& table);
// create_profile, delete_profile, list_profiles, get_active_profile, rename_profile,
// get/set_profile_setting, set_profile_avatar, clear_profile_avatar.
void register_profile_commands(dispatch::CommandTable& table);
// get_profile_stats.
void register_profile_history_commands(dispatch::CommandTable& table);
// switch_profile, deactivate_profile.
void register_profile_switch_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

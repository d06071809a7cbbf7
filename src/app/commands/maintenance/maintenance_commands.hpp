#pragma once
// The maintenance command groups: backups, the profile export and import, the
// application reset, the cache location and disk usage, and the artwork cache
// maintenance.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_backup_config, set_backup_config, run_backup_now.
void register_backup_commands(dispatch::CommandTable& table);
// export_profile.
void register_profile_export_commands(dispatch::CommandTable& table);
// preview_profile_archive, import_profile.
void register_profile_import_commands(dispatch::CommandTable& table);
// reset_app.
void register_reset_commands(dispatch::CommandTable& table);
// get_cache_location, set_cache_location, restart_for_cache_move.
void register_cache_location_commands(dispatch::CommandTable& table);
// disk_usage.
void register_disk_usage_commands(dispatch::CommandTable& table);
// regenerate_thumbnails, prune_cached_album_covers.
void register_artwork_maintenance_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

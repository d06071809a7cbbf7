#pragma once
// The command groups of cache/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_cache_location, set_cache_location, restart_for_cache_move.
void register_cache_location_commands(dispatch::CommandTable& table);
// clear_canvas_cache, set_canvas_cache_enabled, get_canvas_cache_info, clear_motion_cache, set_motion_cache_enabled, get_motion_cache_info.
void register_media_cache_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

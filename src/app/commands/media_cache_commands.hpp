#pragma once
// The commands of the two video download caches: clear_canvas_cache,
// set_canvas_cache_enabled, get_canvas_cache_info, clear_motion_cache,
// set_motion_cache_enabled, get_motion_cache_info (asynchronous).
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_media_cache_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The command groups of renderer/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// app_ready, renderer_status, renderer_retry_gpu, complete_recovery, record_skin,
// display_backend_status, display_backend_set_xwayland, set_tray_labels,
// sync_webview_memory, take_unreachable_folders, wrapped_current_year (synchronous).
void register_renderer_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

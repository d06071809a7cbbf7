#pragma once
// The command groups of notification/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_notifications_track_change, set_notifications_track_change.
void register_notification_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

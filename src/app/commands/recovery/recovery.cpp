// The complete_recovery command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "app/commands/recovery/recovery_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/ready.hpp"
#include "app/state/unreachable_folders.hpp"
#include "platform/display_backend/display_backend.hpp"
#include "platform/framework/windows.hpp"
#include "platform/render_mode/render_mode.hpp"
#include "platform/taskbar/taskbar_labels.hpp"
#include "platform/tray/tray_menu.hpp"
#include "platform/webview_memory/memory_target.hpp"

namespace larkspin::commands {

namespace {

// Recovery of the interface's skin needs nothing from the back end.
void complete_recovery() {}

}  // namespace

void register_recovery_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("complete_recovery", complete_recovery));
}

}  // namespace larkspin::commands

// The wrapped_current_year command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "app/commands/wrapped/wrapped_commands.hpp"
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

std::int32_t wrapped_current_year() {
    const auto now = static_cast<std::time_t>(clock::now_ms() / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

}  // namespace

void register_wrapped_current_year_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("wrapped_current_year", wrapped_current_year));
}

}  // namespace larkspin::commands

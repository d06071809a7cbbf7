// The record_skin command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "app/commands/skin/skin_commands.hpp"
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

tl::expected<void, AppError> record_skin(std::string skin_id) {
    for (auto known : kSkins)
        if (skin_id == known) return {};
    return tl::unexpected(AppError::other("unknown skin"));
}

}  // namespace

void register_skin_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("record_skin", record_skin, arg<std::string>("skinId")));
}

}  // namespace larkspin::commands

// The sync_webview_memory command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "app/commands/webview/webview_commands.hpp"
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

void sync_webview_memory(std::shared_ptr<framework::AppHandle> app) {
    if (!app || !app->windows) return;
    for (std::string_view label : {"main", "mini"})
        if (app->windows->get(label)) webview_memory::apply_target(*app, label);
}

}  // namespace

void register_webview_memory_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("sync_webview_memory", sync_webview_memory, app_param));
}

}  // namespace larkspin::commands

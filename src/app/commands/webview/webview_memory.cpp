// The sync_webview_memory command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/webview/webview_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/unreachable_folders.hpp"
#include "platform/framework/windows.hpp"
#include "platform/webview_memory/memory_target.hpp"

namespace larkspin::commands {

namespace {

void sync_webview_memory(std::shared_ptr<framework::AppHandle> app) {
    // Without a handle or its window registry there is nothing to act on, and the command ends
    // quietly instead of failing.
    if (!app || !app->windows) return;
    // Each label is looked up first, so a window that does not exist at the moment is skipped and
    // the other one still gets its target.
    for (std::string_view label : {"main", "mini"})
        if (app->windows->get(label)) webview_memory::apply_target(*app, label);
}

}  // namespace

void register_webview_memory_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("sync_webview_memory", sync_webview_memory, app_param));
}

}  // namespace larkspin::commands

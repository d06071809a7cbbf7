// The set_tray_labels command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/tray/tray_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/unreachable_folders.hpp"
#include "core/base/clock.hpp"
#include "platform/taskbar/taskbar_labels.hpp"
#include "platform/tray/tray_menu.hpp"
#include "platform/webview_memory/memory_target.hpp"

namespace larkspin::commands {

namespace {

// The tray menu decides the answer; the taskbar buttons take their four texts
// when they exist, and a toolbar that is gone does not fail the call.
tl::expected<void, AppError> set_tray_labels(tray::TrayLabels labels, std::shared_ptr<framework::AppHandle> app) {
    if (auto taskbar = app && app->state ? app->state->try_get<taskbar::TaskbarLabels>() : nullptr)
        (void)taskbar->replace(labels.previous, labels.play, labels.pause, labels.next);
    auto items = app && app->state ? app->state->try_get<tray::TrayMenuItems>() : nullptr;
    if (!items) return {};
    if (auto set = items->set_labels(labels); !set) return tl::unexpected(AppError::other(set.error()));
    return {};
}

}  // namespace

void register_tray_labels_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("set_tray_labels", set_tray_labels, arg<tray::TrayLabels>("labels"), app_param));
}

}  // namespace larkspin::commands

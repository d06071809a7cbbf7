// The shell's synchronous commands: the ready report, the renderer and display
// choices, the tray texts, the web-view memory targets, unreachable folders and
// the current year.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "app/commands/groups.hpp"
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

// Answers small requests of the interface by passing them to process-wide state (render mode,
// display backend), to objects found through the app handle (tray menu, taskbar labels, windows)
// or to plain functions. The handlers keep no state of their own, and register_shell_commands at
// the end binds each one to its command name. Failures of the platform modules arrive as error
// values and leave wrapped by AppError::other. This list holds the ids that record_skin below
// accepts, so a new skin has to be added here before that handler takes it.
constexpr std::string_view kSkins[] = {"pulse", "fluid", "editorial", "studio", "lounge", "liquid"};

void app_ready(std::optional<std::uint64_t> since_navigation_ms, std::optional<std::uint64_t> bundle_ms,
               std::optional<std::uint64_t> i18n_ms) {
    ready::report_ready("command", since_navigation_ms, bundle_ms, i18n_ms);
}

// Without a decision this launch (no data folder) the answer is the default record.
render_mode::RenderStatus renderer_status() { return render_mode::process_state().status().value_or(render_mode::RenderStatus{}); }

tl::expected<void, AppError> renderer_retry_gpu() {
    if (auto done = render_mode::process_state().retry_gpu(); !done) return tl::unexpected(AppError::other(done.error()));
    return {};
}

// Recovery of the interface's skin needs nothing from the back end.
void complete_recovery() {}

// Checks the id and stores nothing. The comparison is exact: "studio" matches on the fourth pass,
// while "Studio" runs through the whole list and ends in the error.
tl::expected<void, AppError> record_skin(std::string skin_id) {
    for (auto known : kSkins)
        if (skin_id == known) return {};
    return tl::unexpected(AppError::other("unknown skin"));
}

display_backend::DisplayBackendStatus display_backend_status(std::shared_ptr<framework::AppHandle>) {
    return display_backend::process_state().status();
}

tl::expected<display_backend::DisplayBackendStatus, AppError> display_backend_set_xwayland(
    std::shared_ptr<framework::AppHandle>, bool enabled) {
    // On success the answer is the status that the change itself returned, so the state is not
    // queried a second time.
    auto status = display_backend::process_state().set_xwayland(enabled);
    if (!status) return tl::unexpected(AppError::other(status.error()));
    return *status;
}

// The tray menu decides the answer; the taskbar buttons take their four texts
// when they exist, and a toolbar that is gone does not fail the call.
tl::expected<void, AppError> set_tray_labels(tray::TrayLabels labels, std::shared_ptr<framework::AppHandle> app) {
    // The taskbar comes first, so its buttons get the new texts even when the menu is missing or
    // refuses them below. A null handle or a handle without state gives a null pointer here and
    // the step is skipped.
    if (auto taskbar = app && app->state ? app->state->try_get<taskbar::TaskbarLabels>() : nullptr)
        (void)taskbar->replace(labels.previous, labels.play, labels.pause, labels.next);
    auto items = app && app->state ? app->state->try_get<tray::TrayMenuItems>() : nullptr;
    // A missing tray menu counts as success, since there are no items to rename.
    if (!items) return {};
    if (auto set = items->set_labels(labels); !set) return tl::unexpected(AppError::other(set.error()));
    return {};
}

void sync_webview_memory(std::shared_ptr<framework::AppHandle> app) {
    if (!app || !app->windows) return;
    // A window that does not exist is skipped: with "main" open and "mini" closed, the target is
    // applied once.
    for (std::string_view label : {"main", "mini"})
        if (app->windows->get(label)) webview_memory::apply_target(*app, label);
}

std::vector<std::string> take_unreachable_folders() { return scan_folder::take_unreachable(); }

std::int32_t wrapped_current_year() {
    // Milliseconds become the seconds that localtime_r expects: 1700000000000 gives 1700000000,
    // which yields tm_year 123 and the result 2023.
    const auto now = static_cast<std::time_t>(clock::now_ms() / 1000);
    std::tm local{};
    // Local time makes the year turn at the user's own midnight, not at UTC's. localtime_r fills
    // the struct passed in, where localtime would share a static one between threads.
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

}  // namespace

void register_shell_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The three timings share one type, so a swapped pair here would still fit the handler's
    // signature. Keep them in its parameter order.
    table.add(sync_command("app_ready", app_ready, arg<std::optional<std::uint64_t>>("sinceNavigationMs"),
                           arg<std::optional<std::uint64_t>>("bundleMs"), arg<std::optional<std::uint64_t>>("i18nMs")));
    table.add(sync_command("renderer_status", renderer_status));
    table.add(sync_command("renderer_retry_gpu", renderer_retry_gpu));
    table.add(sync_command("complete_recovery", complete_recovery));
    table.add(sync_command("record_skin", record_skin, arg<std::string>("skinId")));
    table.add(sync_command("display_backend_status", display_backend_status, app_param));
    table.add(sync_command("display_backend_set_xwayland", display_backend_set_xwayland, app_param, arg<bool>("enabled")));
    table.add(sync_command("set_tray_labels", set_tray_labels, arg<tray::TrayLabels>("labels"), app_param));
    table.add(sync_command("sync_webview_memory", sync_webview_memory, app_param));
    table.add(sync_command("take_unreachable_folders", take_unreachable_folders));
    table.add(sync_command("wrapped_current_year", wrapped_current_year));
}

}  // namespace larkspin::commands

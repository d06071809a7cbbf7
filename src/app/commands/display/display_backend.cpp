// The display_backend_status and display_backend_set_xwayland commands.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/display/display_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/unreachable_folders.hpp"
#include "platform/display_backend/display_backend.hpp"
#include "platform/render_mode/render_mode.hpp"
#include "platform/webview_memory/memory_target.hpp"

namespace larkspin::commands {

namespace {

// The handle is accepted but not used: the status comes from an object shared by the whole
// process, the same one the setter below changes.
display_backend::DisplayBackendStatus display_backend_status(std::shared_ptr<framework::AppHandle>) {
    return display_backend::process_state().status();
}
tl::expected<display_backend::DisplayBackendStatus, AppError> display_backend_set_xwayland(
    std::shared_ptr<framework::AppHandle>, bool enabled) {
    // The setter hands back the resulting status itself, so a successful change is answered
    // without a second query. A failure carries only a text, which is wrapped into an AppError.
    auto status = display_backend::process_state().set_xwayland(enabled);
    if (!status) return tl::unexpected(AppError::other(status.error()));
    return *status;
}

}  // namespace

void register_display_backend_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Both commands are registered as synchronous, without the blocking pool. app_param fills the
    // leading handle parameter, which leaves "enabled" to bind to the second one.
    table.add(sync_command("display_backend_status", display_backend_status, app_param));
    table.add(sync_command("display_backend_set_xwayland", display_backend_set_xwayland, app_param, arg<bool>("enabled")));
}

}  // namespace larkspin::commands

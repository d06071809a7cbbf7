// Reading and switching the Discord presence.
#include <memory>

#include "app/commands/discord/discord_commands.hpp"
#include "app/discord_presence/presence.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {
namespace {

// Answers from the application database, not from the presence thread, so it works even when no
// presence object exists.
bool get_discord_rpc_enabled(std::shared_ptr<AppState> state) {
    return discord_presence::is_enabled(state->app_pool());
}

// Only a stored change reaches the presence thread; without one the value is
// still stored.
tl::expected<void, AppError> set_discord_rpc_enabled(std::shared_ptr<framework::AppHandle> app,
                                                     std::shared_ptr<AppState> state, bool enabled) {
    // Storing comes first: if it fails, the error is returned before the running presence is told,
    // so the two do not drift apart. The flag is kept as the text "true" or "false", marked as
    // Bool.
    if (auto stored = preferences::upsert_app_setting(state->app_pool(), discord_presence::kEnabledKey,
                                                      enabled ? "true" : "false", preferences::SettingType::Bool);
        !stored)
        return stored;
    // A missing handle, state or presence object all give null here, and the command still
    // succeeds.
    if (const auto presence = app && app->state ? app->state->try_get<discord_presence::DiscordPresence>() : nullptr)
        presence->set_enabled(enabled);
    return {};
}

}  // namespace

void register_discord_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("get_discord_rpc_enabled", get_discord_rpc_enabled, inject<AppState>("state")));
    // The descriptors follow the handler's parameter order: app, state, enabled.
    table.add(async_blocking_command("set_discord_rpc_enabled", set_discord_rpc_enabled, app_param,
                                     inject<AppState>("state"), arg<bool>("enabled")));
}

}  // namespace larkspin::commands

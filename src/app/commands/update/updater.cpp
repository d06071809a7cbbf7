// The update check and install, and the updater's two user options.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/update/update_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "app/updates/update_candidate.hpp"
#include "app/updates/update_check.hpp"
#include "app/updates/update_install.hpp"
#include "app/updates/update_settings.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/main_loop.hpp"

#ifndef LARKSPIN_VERSION
// Used only when the build does not define the version itself. The value goes into the options of
// the update check, so it is what that check is told about this program.
#define LARKSPIN_VERSION "0.0.0"
#endif

namespace larkspin::commands {

namespace {

// Listeners must subscribe under exactly this name to receive the install progress.
constexpr std::string_view kUpdaterProgressEvent = "updater:progress";

// The pending update is the link between checking and installing: both commands are given the
// injected PendingUpdate, and install_update takes no version or address from its caller.
tl::expected<std::optional<UpdateInfo>, AppError> check_for_update(std::shared_ptr<AppState> state,
                                                                   std::shared_ptr<updater::PendingUpdate> pending,
                                                                   bool automatic) {
    return updater::check_for_update(automatic, state->app_pool(), *pending,
                                     updater::default_check_options(LARKSPIN_VERSION));
}

// On success the new program has been started and this one stops with exit
// code 0; null is answered only to a caller that has no main loop.
tl::expected<void, AppError> install_update(std::shared_ptr<updater::PendingUpdate> pending,
                                            std::shared_ptr<framework::AppHandle> app) {
    auto options = updater::default_install_options();
    // The callback captures the shared_ptr by value, so it keeps the app handle alive for as long
    // as the options hold it. With no app handle the progress is dropped and the install goes on.
    options.on_progress = [app](const UpdateProgress& progress) {
        if (app) app->emit(kUpdaterProgressEvent, wire::to_json(progress));
    };
    auto started = updater::install_update(*pending, options);
    // Returning here skips the stop below, so a failed install leaves this program running.
    if (!started) return tl::unexpected(started.error());
    // The stop must come after the install call has succeeded; stopping earlier would end the
    // program with the outcome still unknown.
    if (app && app->main_loop) app->main_loop->stop(0);
    return {};
}

tl::expected<void, AppError> set_update_auto_check(std::shared_ptr<AppState> state, bool enabled) {
    return updater::store_auto_check(state->app_pool(), enabled);
}

// Returns a plain bool, so the caller has no way to tell a failed settings read from a stored
// choice.
bool get_update_auto_check(std::shared_ptr<AppState> state) { return updater::read_auto_check(state->app_pool()); }

// The text is parsed before it is stored, so store_channel receives the parsed channel and not the
// caller's raw text.
tl::expected<void, AppError> set_update_channel(std::shared_ptr<AppState> state, std::string channel) {
    return updater::store_channel(state->app_pool(), updater::parse_channel(channel));
}

// Reads the stored channel, turns it into its text and copies that into a string the result owns.
std::string get_update_channel(std::shared_ptr<AppState> state) {
    return std::string(updater::channel_text(updater::read_channel(state->app_pool())));
}

}  // namespace

void register_updater_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The network and the settings reads block: all run on the blocking pool.
    table.add(async_blocking_command("check_for_update", check_for_update, inject<AppState>("state"),
                                     inject<updater::PendingUpdate>("pending"), arg<bool>("automatic")));
    // install_update takes the pending update first and the app handle second, with no argument
    // from the caller.
    table.add(async_blocking_command("install_update", install_update, inject<updater::PendingUpdate>("pending"),
                                     app_param));
    table.add(async_blocking_command("set_update_auto_check", set_update_auto_check, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_blocking_command("get_update_auto_check", get_update_auto_check, inject<AppState>("state")));
    // The channel arrives as plain text; interpreting it is left to parse_channel and not to the
    // argument reader.
    table.add(async_blocking_command("set_update_channel", set_update_channel, inject<AppState>("state"),
                                     arg<std::string>("channel")));
    table.add(async_blocking_command("get_update_channel", get_update_channel, inject<AppState>("state")));
}

}  // namespace larkspin::commands

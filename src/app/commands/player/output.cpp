// The output-switching commands: choosing the device, reopening the output and
// switching exclusive output. The choice and the exclusive switch are stored in
// the active profile so that the next start opens the same output.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/player/output_task.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/profile_setting_write.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/output/output_events.hpp"
#include "core/audio/output/switching.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

// Switches the audio output through the engine's interfaces and records the choice in the active
// profile. The two storing handlers work in opposite orders: a device is opened first and stored
// only on success, whereas the exclusive wish is stored first and then applied. Engine calls go
// through run_output_task, whose text argument names the task.
tl::expected<void, AppError> player_set_output_device(std::shared_ptr<AppState> state,
                                               std::shared_ptr<output::OutputSwitch> engine,
                                               std::optional<std::string> device_id) {
    // A failed switch returns here, so the profile keeps the device it had stored before.
    auto switched = run_output_task("set output device task: ", [&] { return engine->set_output_device(device_id); });
    if (!switched) return switched;
    // Without a profile pool the switch still counts as a success; it is just not stored.
    auto leased = state->profile_pool();
    if (!leased) return {};
    // A call without a device id also overwrites the stored choice, so an earlier device does not
    // come back at the next start.
    return settings::upsert_profile_setting(**leased, preferences::setting::output_device.key, device_id.value_or(""),
                                               preferences::SettingValueType::String);
}

// Stores nothing, since reopening changes no choice.
tl::expected<void, AppError> player_reopen_output_device(std::shared_ptr<output::OutputRebuilds> engine) {
    return run_output_task("reopen output device task: ", [&] { return engine->reopen_output(); });
}

tl::expected<void, AppError> player_set_exclusive_output(std::shared_ptr<AppState> state,
                                                  std::shared_ptr<output::OutputSwitch> engine, bool enabled) {
    // A failed write returns before the output is touched. Without a profile pool the write is
    // skipped and the switch below still runs.
    if (auto leased = state->profile_pool()) {
        if (auto stored = settings::upsert_profile_setting(**leased, preferences::setting::exclusive_output.key, enabled ? "1" : "0",
                                                                  preferences::SettingValueType::Bool);
            !stored)
            return stored;
    }
    // If this fails, the wish stored above stays in the profile; the caller gets the error.
    return run_output_task("set exclusive output task: ", [&] { return engine->set_exclusive_output(enabled); });
}

}  // namespace

void register_output_switch_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("player_set_output_device", player_set_output_device, inject<AppState>("state"),
                                     inject<output::OutputSwitch>("engine"),
                                     arg<std::optional<std::string>>("deviceId")));
    table.add(async_blocking_command("player_reopen_output_device", player_reopen_output_device,
                                     inject<output::OutputRebuilds>("engine")));
    table.add(async_blocking_command("player_set_exclusive_output", player_set_exclusive_output, inject<AppState>("state"),
                                     inject<output::OutputSwitch>("engine"), arg<bool>("enabled")));
}

}  // namespace larkspin::commands

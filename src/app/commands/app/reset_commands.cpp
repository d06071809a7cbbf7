// The application reset: it never answers, since it ends in a restart.
#include "app/commands/app/app_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/maintenance/reset.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_restart.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kResetLogTarget = "larkspin::commands::maintenance";
constexpr auto kStopTimeout = std::chrono::seconds(2);

void reset_app(std::shared_ptr<framework::AppHandle>, std::shared_ptr<AppState> state,
               std::shared_ptr<audio::AudioEngine> engine) {
    engine->set_exiting();
    if (auto stopped = engine->stop_and_wait(kStopTimeout); !stopped)
        log::warn(kResetLogTarget, "stop_and_wait failed during reset; proceeding with wipe anyway",
                  {{"err", AppError(stopped.error()).to_string()}});
    // Held until the restart: no profile operation may run on the torn-down state.
    const auto switch_guard = maintenance::reset_application(*state);
    framework::restart::restart_process();
}

}  // namespace

void register_reset_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("reset_app", reset_app, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine")));
}

}  // namespace larkspin::commands

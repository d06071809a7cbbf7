// Reading and switching offline mode.
#include <memory>

#include "app/audio/next_track/requests.hpp"
#include "app/commands/offline/offline_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

bool get_offline_mode() { return offline::is_offline(); }

// The flag changes before the setting is stored, so it is in effect for this run
// even when storing fails; only a stored change is announced, and the planner
// looks again at a prepared network or stream track. Leaving offline
// mode checks the sources that were found unreachable (in offline mode the
// checks do nothing).
tl::expected<void, AppError> set_offline_mode(std::shared_ptr<AppState> state, bool enabled,
                                              std::shared_ptr<framework::AppHandle> app) {
    offline::set_offline(enabled);
    if (auto stored = offline::store_setting(state->app_pool(), enabled); !stored) return stored;
    if (app) next_track::notify_network_sources_changed(*app);
    netlib::probe_sources(true);
    return {};
}

}  // namespace

void register_offline_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("get_offline_mode", get_offline_mode));
    // The setting's upsert blocks on SQLite: run on the blocking pool.
    table.add(async_blocking_command("set_offline_mode", set_offline_mode, inject<AppState>("state"),
                                     arg<bool>("enabled"), app_param));
}

}  // namespace larkspin::commands

// Keeping the machine awake while music plays, and the display on while the
// interface shows something the user watches.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "app/commands/player/player_commands.hpp"
#include "app/commands/profile_option.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "platform/power/worker.hpp"
#include "platform/runtime/async_mutex.hpp"

namespace larkspin::commands {
namespace {

// Held from the profile check to the apply, so that of concurrent calls the last
// value stored is also the last one the worker gets.
runtime::AsyncMutex& keep_awake_lock() {
    static runtime::AsyncMutex lock;
    return lock;
}

tl::expected<void, AppError> player_set_keep_awake(std::shared_ptr<AppState> state, bool enabled,
                                                   std::optional<std::int64_t> expected) {
    const auto turn = keep_awake_lock().hold();
    auto stored_to = store_profile_option(*state, ProfileOption::KeepAwake, enabled ? "1" : "0", expected);
    if (!stored_to) return tl::unexpected(std::move(stored_to.error()));
    apply_while_active(*state, *stored_to, [&] { power::set_keep_awake(enabled); });
    return {};
}

// The hold lives in the keep-awake worker; a worker that never started drops it.
tl::expected<void, AppError> player_hold_display(bool held) {
    (void)power::hold_display(held);
    return {};
}

}  // namespace

void register_power_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("player_hold_display", player_hold_display, arg<bool>("held")));
    table.add(async_blocking_command("player_set_keep_awake", player_set_keep_awake, inject<AppState>("state"),
                                     arg<bool>("enabled"), arg<std::optional<std::int64_t>>("expectedProfileId")));
}

}  // namespace larkspin::commands

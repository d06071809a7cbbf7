// The set_prefer_lrclib and get_prefer_lrclib commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/lrclib/lrclib_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/settings.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

namespace settings = lyrics::lyrics_settings;

// The preference is kept through the active profile's pool, so it belongs to that profile, and
// without one the command returns the pool's error and writes nothing.
tl::expected<void, AppError> set_prefer_lrclib(std::shared_ptr<AppState> state, bool enabled) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return settings::set_prefer_lrclib(**pool, enabled);
}
// A profile that is not available gives an error and not false, so the caller can tell "switched
// off" from "could not be read".
tl::expected<bool, AppError> get_prefer_lrclib(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return settings::read_prefer_lrclib(**pool);
}

}  // namespace

void register_lrclib_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Both commands use the database, hence the blocking registration for the write and for the
    // read.
    table.add(async_blocking_command("set_prefer_lrclib", set_prefer_lrclib, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_blocking_command("get_prefer_lrclib", get_prefer_lrclib, inject<AppState>("state")));
}

}  // namespace larkspin::commands

// The get_profile_stats command.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/commands/profile/profile_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/history/play_history.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using HistoryOptInt = std::optional<std::int64_t>;

// Forwards the injected state to the play history code and returns its statistics. The return type
// is deduced, so the command's result follows whatever that library function returns.
auto get_profile_stats(std::shared_ptr<AppState> state) { return library::history::get_profile_stats(*state); }

}  // namespace

void register_profile_history_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The command takes no caller arguments, so a caller cannot pick a profile here.
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("get_profile_stats", get_profile_stats, state));
}

}  // namespace larkspin::commands

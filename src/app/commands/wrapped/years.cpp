// The get_wrapped and available_wrapped_years commands.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/wrapped/wrapped_commands.hpp"
#include "app/discovery/stats/stats_export.hpp"
#include "app/discovery/wrapped/summary.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

namespace stats = discovery::stats;

// The year is passed on unchecked, so handling a year without data is up to build_summary. The
// deduced return type hands its result to the dispatcher unchanged.
auto get_wrapped(std::shared_ptr<AppState> state, std::int32_t year) {
    return discovery::wrapped::build_summary(*state, year);
}
auto available_wrapped_years(std::shared_ptr<AppState> state) { return discovery::wrapped::available_years(*state); }

}  // namespace

void register_wrapped_stats_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One injection descriptor serves both registrations; "state" is resolved by the dispatcher
    // and is not an argument the interface sends.
    const auto state = inject<AppState>("state");
    // The argument name "year" must match the key the interface uses.
    table.add(async_blocking_command("get_wrapped", get_wrapped, state, arg<std::int32_t>("year")));
    table.add(async_blocking_command("available_wrapped_years", available_wrapped_years, state));
}

}  // namespace larkspin::commands

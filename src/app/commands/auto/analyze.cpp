// The set_auto_analyze and get_auto_analyze commands.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/analysis/background.hpp"
#include "app/analysis/track_analysis_rows.hpp"
#include "app/commands/auto/auto_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

// Stores and reads the automatic-analysis switch in the active profile's database, so the setting
// belongs to a profile. Both handlers first lease the profile's pool, but they treat a failed
// lease differently: the setter returns the error, the getter answers false.
tl::expected<void, AppError> set_auto_analyze(std::shared_ptr<AppState> state, bool enable) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // The first dereference opens the result, the second the lease, which stays held until the
    // write returns.
    return analysis::write_auto_analyze(**leased, enable);
}
bool get_auto_analyze(std::shared_ptr<AppState> state) {
    auto leased = state->profile_pool();
    // The check of the lease must come first: && then skips the read, and the dereference, when
    // there is none.
    return leased && analysis::read_auto_analyze(**leased);
}

}  // namespace

void register_auto_analyze_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_auto_analyze", set_auto_analyze, inject<AppState>("state"),
                                     arg<bool>("enable")));
    table.add(async_blocking_command("get_auto_analyze", get_auto_analyze, inject<AppState>("state")));
}

}  // namespace larkspin::commands

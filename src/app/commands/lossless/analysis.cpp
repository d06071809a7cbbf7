// The reanalyze_lossless command.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/analysis/background.hpp"
#include "app/analysis/library_pass.hpp"
#include "app/analysis/run_state.hpp"
#include "app/commands/lossless/lossless_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// The library run the re-analysis takes, claimed as the call comes in; none while
// a run is in flight.
std::optional<analysis::PendingAnalysisRun> claim_lossless_run(const std::shared_ptr<framework::AppHandle>& app) {
    return analysis::claim_run(app.get(), false);
}

tl::expected<std::optional<std::int64_t>, AppError> reanalyze_lossless(
    std::optional<analysis::PendingAnalysisRun> claimed, std::shared_ptr<framework::AppHandle> app,
    std::shared_ptr<AppState> state) {
    return analysis::reanalyze_lossless(*app, *state, std::move(claimed), analysis::default_analysis_tools());
}

}  // namespace

void register_lossless_analysis_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(claimed_blocking_command("reanalyze_lossless", claim_lossless_run, reanalyze_lossless, app_param,
                                       inject<AppState>("state")));
}

}  // namespace larkspin::commands

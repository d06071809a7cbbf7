// The library's audio analysis commands: the library pass and its cancel.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/analysis/background.hpp"
#include "app/analysis/library_pass.hpp"
#include "app/analysis/run_state.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kAnalysisCommandsLogTarget = "larkspin::commands::analysis";

// The run of a library pass asked for by the caller, claimed as the call comes
// in; none while a run is in flight.
std::optional<analysis::PendingAnalysisRun> claim_library_run(const std::shared_ptr<framework::AppHandle>& app) {
    return analysis::claim_run(app.get(), false);
}

// Stays pending for the whole pass; a request during a run answers at once as
// cancelled and leaves that run alone.
tl::expected<analysis::LibraryAnalysisSummary, AppError> analyze_library(
    std::optional<analysis::PendingAnalysisRun> claimed, std::shared_ptr<framework::AppHandle> app,
    std::shared_ptr<AppState> state) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    if (!claimed) {
        log::info(kAnalysisCommandsLogTarget, "analyze_library called while another run is in flight; ignoring");
        return analysis::LibraryAnalysisSummary{0, 0, 0, true};
    }
    return analysis::run_library_pass(app.get(), std::move(*leased).into_pool(), claimed->start(),
                                      analysis::default_analysis_tools());
}

bool cancel_library_analysis() { return analysis::cancel_library_analysis(); }






}  // namespace

void register_analysis_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Decoding whole files and SQLite: the blocking pool. The run is claimed as the
    // call comes in, so the cancel that follows it reaches it.
    table.add(claimed_blocking_command("analyze_library", claim_library_run, analyze_library, app_param,
                                       inject<AppState>("state")));
    table.add(sync_command("cancel_library_analysis", cancel_library_analysis));
}

}  // namespace larkspin::commands

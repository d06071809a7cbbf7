// The audio analysis commands: the library pass, its cancel, the lossless
// re-analysis, one track now, its stored analysis and the auto-analysis switch.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/analysis/background.hpp"
#include "app/analysis/library_pass.hpp"
#include "app/analysis/run_state.hpp"
#include "app/analysis/track_analysis_rows.hpp"
#include "app/commands/groups.hpp"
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

tl::expected<std::optional<std::int64_t>, AppError> reanalyze_lossless(
    std::optional<analysis::PendingAnalysisRun> claimed, std::shared_ptr<framework::AppHandle> app,
    std::shared_ptr<AppState> state) {
    return analysis::reanalyze_lossless(*app, *state, std::move(claimed), analysis::default_analysis_tools());
}

tl::expected<analysis::TrackAnalysisDto, AppError> analyze_track(std::shared_ptr<AppState> state,
                                                                 std::int64_t track_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return analysis::analyze_one_track(**leased, track_id, analysis::default_analysis_tools());
}

tl::expected<std::optional<analysis::TrackAnalysisDto>, AppError> get_track_analysis(std::shared_ptr<AppState> state,
                                                                                     std::int64_t track_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto row = analysis::read_track_analysis(**leased, track_id);
    if (!row) return tl::unexpected(std::move(row.error()));
    if (!*row) return std::optional<analysis::TrackAnalysisDto>{};
    return analysis::TrackAnalysisDto::from_row(std::move(**row));
}

tl::expected<void, AppError> set_auto_analyze(std::shared_ptr<AppState> state, bool enable) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return analysis::write_auto_analyze(**leased, enable);
}

bool get_auto_analyze(std::shared_ptr<AppState> state) {
    auto leased = state->profile_pool();
    return leased && analysis::read_auto_analyze(**leased);
}

}  // namespace

void register_analysis_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Decoding whole files and SQLite: the blocking pool. The run is claimed as the
    // call comes in, so the cancel that follows it reaches it.
    table.add(claimed_blocking_command("analyze_library", claim_library_run, analyze_library, app_param,
                                       inject<AppState>("state")));
    table.add(sync_command("cancel_library_analysis", cancel_library_analysis));
    table.add(claimed_blocking_command("reanalyze_lossless", claim_library_run, reanalyze_lossless, app_param,
                                       inject<AppState>("state")));
    table.add(async_blocking_command("analyze_track", analyze_track, inject<AppState>("state"),
                                     arg<std::int64_t>("trackId")));
    table.add(async_blocking_command("get_track_analysis", get_track_analysis, inject<AppState>("state"),
                                     arg<std::int64_t>("trackId")));
    table.add(async_blocking_command("set_auto_analyze", set_auto_analyze, inject<AppState>("state"),
                                     arg<bool>("enable")));
    table.add(async_blocking_command("get_auto_analyze", get_auto_analyze, inject<AppState>("state")));
}

}  // namespace larkspin::commands

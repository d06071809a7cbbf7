// The analyze_track and get_track_analysis commands.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/analysis/background.hpp"
#include "app/analysis/library_pass.hpp"
#include "app/analysis/track_analysis_rows.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

// Analyses one track on request and reads back a stored analysis, both on the leased database of
// the active profile. Without a lease, either handler returns that error before touching the
// track. Analysing uses the default tools, while reading runs no analysis and just converts the
// row it finds.
tl::expected<analysis::TrackAnalysis, AppError> analyze_track(std::shared_ptr<AppState> state,
                                                                 std::int64_t track_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return analysis::analyze_one_track(**leased, track_id, analysis::default_analysis_tools());
}
tl::expected<std::optional<analysis::TrackAnalysis>, AppError> get_track_analysis(std::shared_ptr<AppState> state,
                                                                                     std::int64_t track_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // In **leased the first star opens the expected and the second the lease. The local variable
    // holds the lease until the handler returns.
    auto row = analysis::read_track_analysis(**leased, track_id);
    if (!row) return tl::unexpected(std::move(row.error()));
    // Three outcomes stay apart: a failed read has returned its error above, a track without a row
    // gives success with an empty optional, and a found row is converted below.
    if (!*row) return std::optional<analysis::TrackAnalysis>{};
    return analysis::TrackAnalysis::from_row(std::move(**row));
}

}  // namespace

void register_track_analysis_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("analyze_track", analyze_track, inject<AppState>("state"),
                                     arg<std::int64_t>("trackId")));
    table.add(async_blocking_command("get_track_analysis", get_track_analysis, inject<AppState>("state"),
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands

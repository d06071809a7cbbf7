// The quality report's commands: thin layers over the library module. They only
// read, but the statements and the thumbnail checks block, so both run on the
// blocking pool.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/quality/quality_report.hpp"
#include "core/base/blocking_task.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

auto library_quality_summary(std::shared_ptr<AppState> state) { return library::quality::library_quality_summary(*state); }

tl::expected<library::quality::QualityTrackPage, AppError> library_quality_tracks(std::shared_ptr<AppState> state,
                                                                             std::optional<std::string> verdict,
                                                                             std::optional<std::string> format,
                                                                             std::int64_t offset, std::int64_t limit) {
    auto rows = base::run_blocking_task(
        [&] { return library::quality::library_quality_tracks(*state, verdict, format, offset, limit); });
    if (!rows) return tl::unexpected(AppError::other("quality rows task panicked: " + rows.error()));
    return std::move(*rows);
}

}  // namespace

void register_quality_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("library_quality_summary", library_quality_summary, state));
    table.add(async_blocking_command("library_quality_tracks", library_quality_tracks, state,
                                     arg<std::optional<std::string>>("verdict"),
                                     arg<std::optional<std::string>>("format"), arg<std::int64_t>("offset"),
                                     arg<std::int64_t>("limit")));
}

}  // namespace larkspin::commands

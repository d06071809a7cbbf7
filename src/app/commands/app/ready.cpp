// The app_ready command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/app/app_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/ready.hpp"

namespace larkspin::commands {

namespace {

// Passes three optional millisecond counts from the app_ready command to ready::report_ready,
// labelled "command" as the origin of the report. An absent count travels on as an empty optional,
// not as zero.
void app_ready(std::optional<std::uint64_t> since_navigation_ms, std::optional<std::uint64_t> bundle_ms,
               std::optional<std::uint64_t> i18n_ms) {
    ready::report_ready("command", since_navigation_ms, bundle_ms, i18n_ms);
}

}  // namespace

void register_app_ready_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The three arguments share one type, so swapping two names here would still compile and
    // report each count as the other.
    table.add(sync_command("app_ready", app_ready, arg<std::optional<std::uint64_t>>("sinceNavigationMs"),
                           arg<std::optional<std::uint64_t>>("bundleMs"), arg<std::optional<std::uint64_t>>("i18nMs")));
}

}  // namespace larkspin::commands

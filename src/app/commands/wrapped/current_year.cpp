// The wrapped_current_year command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/wrapped/wrapped_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "core/base/clock.hpp"

namespace larkspin::commands {

namespace {

std::int32_t wrapped_current_year() {
    // The clock counts milliseconds and time_t seconds: 1700000000999 becomes 1700000000.
    const auto now = static_cast<std::time_t>(clock::now_ms() / 1000);
    std::tm local{};
    // Local time, so the year changes at the user's own midnight; the _r form fills our buffer
    // instead of a shared static one.
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 125 means 2025.
    return local.tm_year + 1900;
}

}  // namespace

void register_wrapped_current_year_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("wrapped_current_year", wrapped_current_year));
}

}  // namespace larkspin::commands

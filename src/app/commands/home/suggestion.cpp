// The get_home_suggestion command.
#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/home/home_commands.hpp"
#include "app/discovery/artist_radio/start_radio.hpp"
#include "app/discovery/home_suggestion/home_suggestion.hpp"
#include "app/discovery/similar/similar_artists.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Passes the day, the attempt number and an optional pinned suggestion to the home_suggestion
// module and returns its answer as it comes.
auto get_home_suggestion(std::shared_ptr<AppState> state, std::int64_t day, std::uint32_t attempt,
                                 std::optional<home_suggestion::PinnedSuggestion> pinned) {
    return home_suggestion::get_home_suggestion(*state, day, attempt, pinned);
}

}  // namespace

void register_home_suggestion_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The descriptor types repeat the wrapper's parameters: day is signed 64-bit, attempt is
    // unsigned 32-bit and so has no negative values. A call without a pinned suggestion is
    // allowed, and the module then receives an empty optional.
    table.add(async_blocking_command("get_home_suggestion", get_home_suggestion, state, arg<std::int64_t>("day"),
                                     arg<std::uint32_t>("attempt"),
                                     arg<std::optional<home_suggestion::PinnedSuggestion>>("pinned")));
}

}  // namespace larkspin::commands

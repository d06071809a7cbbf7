// The mood commands: thin layers over the library module. The statements block,
// so every command runs on the blocking pool. Mood and kind texts outside their
// names are refused by the argument reader before a body runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/commands/mood/mood_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/mood/mood_overrides.hpp"
#include "app/library/mood/mood_radio.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using library::mood::Mood;
using library::mood::OverrideKind;

auto set_mood_override(std::shared_ptr<AppState> state, Mood mood, std::vector<std::int64_t> track_ids,
                           std::optional<OverrideKind> kind) {
    return library::mood::set_mood_override(*state, mood, track_ids, kind);
}
auto list_mood_overrides(std::shared_ptr<AppState> state, Mood mood) {
    return library::mood::list_mood_overrides(*state, mood);
}

auto start_mood_radio(std::shared_ptr<AppState> state, Mood mood) {
    return library::mood_radio::start_mood_radio(*state, mood);
}
auto mood_radio_counts(std::shared_ptr<AppState> state) { return library::mood_radio::mood_radio_counts(*state); }

}  // namespace

void register_mood_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("set_mood_override", set_mood_override, state, arg<Mood>("mood"),
                                     arg<std::vector<std::int64_t>>("trackIds"),
                                     arg<std::optional<OverrideKind>>("kind")));
    table.add(async_blocking_command("list_mood_overrides", list_mood_overrides, state, arg<Mood>("mood")));
    table.add(async_blocking_command("start_mood_radio", start_mood_radio, state, arg<Mood>("mood")));
    table.add(async_blocking_command("mood_radio_counts", mood_radio_counts, state));
}

}  // namespace larkspin::commands

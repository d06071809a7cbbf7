// The track_mood_overrides command.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/mood/mood_overrides.hpp"
#include "app/library/mood/mood_radio.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using library::mood::Mood;
using library::mood::OverrideKind;

// The library function has the same name as this wrapper, so the call below needs its namespace.
// Without it the name would find this wrapper, which takes a shared_ptr and not a reference.
auto track_mood_overrides(std::shared_ptr<AppState> state, std::int64_t track_id) {
    return library::mood::track_mood_overrides(*state, track_id);
}

}  // namespace

void register_track_mood_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // Only the state and the track id are bound, so the command has no app handle through which it
    // could emit an event itself.
    table.add(async_blocking_command("track_mood_overrides", track_mood_overrides, state,
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands

// The start_radio command.
#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/radio/radio_commands.hpp"
#include "app/discovery/artist_radio/start_radio.hpp"
#include "app/discovery/home_suggestion/home_suggestion.hpp"
#include "app/discovery/similar/similar_artists.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// The deduced return type makes the command answer with exactly the type artist_radio::start_radio
// returns, so a change there reaches the interface through this wrapper.
auto start_radio(std::shared_ptr<AppState> state, std::int64_t seed_track_id) {
    return artist_radio::start_radio(*state, seed_track_id);
}

}  // namespace

void register_artist_radio_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The caller's "seedTrackId" fills the second parameter; the injected state fills the first.
    table.add(async_blocking_command("start_radio", start_radio, state, arg<std::int64_t>("seedTrackId")));
}

}  // namespace larkspin::commands

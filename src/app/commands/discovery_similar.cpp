// The similar-artist carousel, the artist radio and the home suggestion. Each asks services or runs
// statements, so each runs on the blocking pool.
#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/groups.hpp"
#include "app/discovery/artist_radio/start_radio.hpp"
#include "app/discovery/home_suggestion/home_suggestion.hpp"
#include "app/discovery/similar/similar_artists.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {
namespace {

// The return type is deduced from the service function, so a change to the service's result type
// carries through to what this command answers.
auto get_similar_artists(std::shared_ptr<AppState> state, std::int64_t artist_id) {
    return similar::get_similar_artists(*state, artist_id);
}
// The name is taken by value, so the call owns its text while it runs on a pool thread.
auto get_similar_artists_by_name(std::shared_ptr<AppState> state, std::string name) {
    return similar::get_similar_artists_by_name(*state, name);
}
auto start_radio(std::shared_ptr<AppState> state, std::int64_t seed_track_id) {
    return artist_radio::start_radio(*state, seed_track_id);
}

// The day comes from the caller and is not read from a clock here. An absent pinned value is
// passed on as an empty optional, so the service handles both cases.
auto get_home_suggestion(std::shared_ptr<AppState> state, std::int64_t day, std::uint32_t attempt,
                                 std::optional<home_suggestion::PinnedSuggestion> pinned) {
    return home_suggestion::get_home_suggestion(*state, day, attempt, pinned);
}

}  // namespace

// Values are bound by position: the injected state comes first, then each arg in the order of the
// function's parameters. The quoted names are the caller's spelling, so seed_track_id arrives as
// "seedTrackId".
void register_similar_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One injection description is shared by the four registrations below, so it is const and must
    // not be moved into any of them.
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("get_similar_artists", get_similar_artists, state, arg<std::int64_t>("artistId")));
    table.add(async_blocking_command("get_similar_artists_by_name", get_similar_artists_by_name, state,
                                     arg<std::string>("name")));
    table.add(async_blocking_command("start_radio", start_radio, state, arg<std::int64_t>("seedTrackId")));
    table.add(async_blocking_command("get_home_suggestion", get_home_suggestion, state, arg<std::int64_t>("day"),
                                     arg<std::uint32_t>("attempt"),
                                     arg<std::optional<home_suggestion::PinnedSuggestion>>("pinned")));
}

}  // namespace larkspin::commands

// The similar-artist carousel. Each call asks services or runs statements, so each
// runs on the blocking pool.
#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/artist/artist_commands.hpp"
#include "app/discovery/artist_radio/start_radio.hpp"
#include "app/discovery/home_suggestion/home_suggestion.hpp"
#include "app/discovery/similar/similar_artists.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {
namespace {

// Answers similar-artist requests by two routes, one keyed by a stored artist id and one by a bare
// name. Each handler lends the injected state to its counterpart in the similar module and returns
// the result untouched; auto makes the command's answer type follow that function's return type.
auto get_similar_artists(std::shared_ptr<AppState> state, std::int64_t artist_id) {
    return similar::get_similar_artists(*state, artist_id);
}
auto get_similar_artists_by_name(std::shared_ptr<AppState> state, std::string name) {
    return similar::get_similar_artists_by_name(*state, name);
}


}  // namespace

void register_similar_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One binding serves both registrations, since each handler takes the state first.
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("get_similar_artists", get_similar_artists, state, arg<std::int64_t>("artistId")));
    // Needs no artist id, so a caller holding only a name can use it.
    table.add(async_blocking_command("get_similar_artists_by_name", get_similar_artists_by_name, state,
                                     arg<std::string>("name")));
}

}  // namespace larkspin::commands

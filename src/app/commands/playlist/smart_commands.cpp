// Thin layers over the smart playlist module; every body runs SQLite statements
// (and the cover upkeep), so all of them run on the blocking pool.
#include "app/commands/playlist/playlist_commands.hpp"

#include <cstdint>
#include <memory>

#include "app/dispatch/command_builder.hpp"
#include "app/playlists/smart/custom_commands.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;
using App = std::shared_ptr<framework::AppHandle>;
using playlists::smart::CustomSmartPlaylistInput;

// Exposes the custom smart playlists as commands: create, update, regenerate, count and read back
// the rules. The three that write a playlist also receive the application handle, which the module
// gets as a raw pointer. The wrapper's own shared_ptr parameter keeps that handle alive until the
// module call returns. Counting and reading the rules need only the state.
auto create_custom_smart_playlist(State state, App app, CustomSmartPlaylistInput input) {
    return playlists::smart::create_custom_smart_playlist(*state, app.get(), input);
}
auto update_custom_smart_playlist(State state, App app, std::int64_t playlist_id, CustomSmartPlaylistInput input) {
    return playlists::smart::update_custom_smart_playlist(*state, app.get(), playlist_id, input);
}
auto regenerate_custom_smart_playlist(State state, App app, std::int64_t playlist_id) {
    return playlists::smart::regenerate_custom_smart_playlist(*state, app.get(), playlist_id);
}
// Counts the rules sent with the call and takes no playlist id, so no stored playlist has to
// exist. RulesArgument is only the decoded wrapper; the module receives its inner rules member.
auto count_custom_smart_playlist(State state, playlists::smart::RulesArgument rules) {
    return playlists::smart::count_custom_smart_playlist(*state, rules.rules);
}
auto get_custom_smart_playlist_rules(State state, std::int64_t playlist_id) {
    return playlists::smart::get_custom_smart_playlist_rules(*state, playlist_id);
}

}  // namespace

// Create and update share one input descriptor, so both read the same type from the argument
// "input".
void register_smart_playlist_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto playlist_id = arg<std::int64_t>("playlistId");
    const auto input = arg<CustomSmartPlaylistInput>("input");
    table.add(async_blocking_command("create_custom_smart_playlist", create_custom_smart_playlist, state, app_param, input));
    // app_param stands second because the wrapper takes the handle right after the state. Update
    // then takes the playlist id before the input, as its signature does.
    table.add(async_blocking_command("update_custom_smart_playlist", update_custom_smart_playlist, state, app_param, playlist_id,
                                     input));
    table.add(async_blocking_command("regenerate_custom_smart_playlist", regenerate_custom_smart_playlist, state, app_param,
                                     playlist_id));
    table.add(async_blocking_command("count_custom_smart_playlist", count_custom_smart_playlist, state,
                                     arg<playlists::smart::RulesArgument>("rules")));
    table.add(async_blocking_command("get_custom_smart_playlist_rules", get_custom_smart_playlist_rules, state, playlist_id));
}

}  // namespace larkspin::commands

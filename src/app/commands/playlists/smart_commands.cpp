// Thin layers over the smart playlist module; every body runs SQLite statements
// (and the cover upkeep), so all of them run on the blocking pool.
#include "app/commands/playlists/smart_commands.hpp"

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

// Binds the custom smart playlist commands to the smart module through smart_cmd_ wrappers, whose
// names differ from the command names callers use. Wrappers that create, change or regenerate a
// playlist hold a share of the application handle while the module works with the raw pointer. The
// other two work from the state alone. Results and errors pass through untouched.
auto smart_cmd_create(State state, App app, CustomSmartPlaylistInput input) {
    return playlists::smart::create_custom_smart_playlist(*state, app.get(), input);
}
auto smart_cmd_update(State state, App app, std::int64_t playlist_id, CustomSmartPlaylistInput input) {
    return playlists::smart::update_custom_smart_playlist(*state, app.get(), playlist_id, input);
}
auto smart_cmd_regenerate(State state, App app, std::int64_t playlist_id) {
    return playlists::smart::regenerate_custom_smart_playlist(*state, app.get(), playlist_id);
}
// Works on rules that come with the request, without a playlist id, and unwraps them from
// RulesArgument because the module wants the bare rules.
auto smart_cmd_count(State state, playlists::smart::RulesArgument rules) {
    return playlists::smart::count_custom_smart_playlist(*state, rules.rules);
}
auto smart_cmd_rules(State state, std::int64_t playlist_id) {
    return playlists::smart::get_custom_smart_playlist_rules(*state, playlist_id);
}

}  // namespace

// The quoted strings are what callers invoke; renaming a wrapper changes nothing for them, while
// changing a string does.
void register_smart_playlist_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto playlist_id = arg<std::int64_t>("playlistId");
    const auto input = arg<CustomSmartPlaylistInput>("input");
    table.add(async_blocking_command("create_custom_smart_playlist", smart_cmd_create, state, app_param, input));
    // Descriptor order has to mirror the wrapper: state, handle, playlist id, input. With
    // playlistId 5 the module's update receives the state, the handle pointer, 5 and the decoded
    // input.
    table.add(async_blocking_command("update_custom_smart_playlist", smart_cmd_update, state, app_param, playlist_id,
                                     input));
    table.add(async_blocking_command("regenerate_custom_smart_playlist", smart_cmd_regenerate, state, app_param,
                                     playlist_id));
    table.add(async_blocking_command("count_custom_smart_playlist", smart_cmd_count, state,
                                     arg<playlists::smart::RulesArgument>("rules")));
    table.add(async_blocking_command("get_custom_smart_playlist_rules", smart_cmd_rules, state, playlist_id));
}

}  // namespace larkspin::commands

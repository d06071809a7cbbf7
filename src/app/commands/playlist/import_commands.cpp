// The list_playlist_placeholders and remove_playlist_placeholder commands.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands/playlist/playlist_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/playlists/import/deezer_import.hpp"
#include "app/playlists/import/import_entries.hpp"
#include "app/playlists/import/placeholder_list.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Exposes two placeholder operations as commands: one lists a playlist's placeholders, the other
// removes a single placeholder by its own id. Each wrapper takes the shared state by value, so the
// state outlives the blocking call, and hands the module's result back unchanged.
auto list_playlist_placeholders(std::shared_ptr<AppState> state, std::int64_t playlist_id) {
    return playlists::list_playlist_placeholders(*state, playlist_id);
}
auto remove_playlist_placeholder(std::shared_ptr<AppState> state, std::int64_t placeholder_id) {
    return playlists::remove_playlist_placeholder(*state, placeholder_id);
}

}  // namespace

void register_playlist_placeholder_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("list_playlist_placeholders", list_playlist_placeholders, state,
                                     arg<std::int64_t>("playlistId")));
    // Needs only "placeholderId", not the playlist's id. Both ids are plain 64-bit integers, so
    // the argument name is what keeps a caller from passing one for the other.
    table.add(async_blocking_command("remove_playlist_placeholder", remove_playlist_placeholder, state,
                                     arg<std::int64_t>("placeholderId")));
}

}  // namespace larkspin::commands

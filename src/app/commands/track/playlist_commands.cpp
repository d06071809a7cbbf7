// The add_track_to_playlist, add_tracks_to_playlist and remove_track_from_playlist commands.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/playlists/m3u_export.hpp"
#include "app/playlists/membership.hpp"
#include "app/playlists/playlist_cover.hpp"
#include "app/playlists/playlist_store.hpp"
#include "app/playlists/track_listing.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;

// The playlist id comes before the track id here and in the library call. Both are 64-bit
// integers, so the compiler would accept them swapped.
auto add_track_to_playlist(State state, std::int64_t playlist_id, std::int64_t track_id) {
    return playlists::add_track_to_playlist(*state, playlist_id, track_id);
}
// The ids go to the library as one list in the order received, in a single call and not one call
// per track. Repeated ids are not removed here.
auto add_tracks_to_playlist(State state, std::int64_t playlist_id, std::vector<std::int64_t> track_ids) {
    return playlists::add_tracks_to_playlist(*state, playlist_id, track_ids);
}
// Names the entry to remove by playlist and track id, not by its position in the playlist.
auto remove_track_from_playlist(State state, std::int64_t playlist_id, std::int64_t track_id) {
    return playlists::remove_track_from_playlist(*state, playlist_id, track_id);
}

}  // namespace

void register_track_playlist_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // These two are argument descriptions, not ids: each pairs a type with the key the caller
    // uses. They are shared so that the commands below read the same key.
    const auto playlist_id = arg<std::int64_t>("playlistId");
    const auto track_id = arg<std::int64_t>("trackId");
    // The order state, playlist_id, track_id must match the function's parameters; swapping the
    // last two would still compile and exchange the ids.
    table.add(async_blocking_command("add_track_to_playlist", add_track_to_playlist, state, playlist_id, track_id));
    table.add(async_blocking_command("add_tracks_to_playlist", add_tracks_to_playlist, state, playlist_id,
                                     arg<std::vector<std::int64_t>>("trackIds")));
    table.add(async_blocking_command("remove_track_from_playlist", remove_track_from_playlist, state, playlist_id,
                                     track_id));
}

}  // namespace larkspin::commands

// Thin layers over the playlists module. Every body runs SQLite statements or
// file work, so all of them run on the blocking pool.
#include "app/commands/playlist/playlist_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/playlists/m3u_export.hpp"
#include "app/playlists/membership.hpp"
#include "app/playlists/playlist_cover.hpp"
#include "app/playlists/playlist_store.hpp"
#include "app/playlists/track_listing.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/pending_exports.hpp"

namespace larkspin::commands {

namespace {

using State = std::shared_ptr<AppState>;

// Turns named command arguments into calls on the playlists module. The registration function
// binds each command name to a wrapper here and lists where its parameters come from: the injected
// state first, then the caller's arguments. Most wrappers only dereference the state and return
// the module's result, errors included. The three that take a file path first pass it through
// caller_path, and the module is reached only with the path that check returns.
auto create_playlist(State state, playlists::CreatePlaylistInput input) {
    return playlists::create_playlist(*state, input);
}
// The playlists:: qualifier matters in wrappers like this one: wrapper and module function share a
// name, and the unqualified name would find the wrapper itself.
auto update_playlist(State state, std::int64_t playlist_id, playlists::UpdatePlaylistInput input) {
    return playlists::update_playlist(*state, playlist_id, input);
}
auto delete_playlist(State state, std::int64_t playlist_id) {
    return playlists::delete_playlist(*state, playlist_id);
}
auto get_playlist(State state, std::int64_t playlist_id) { return playlists::get_playlist(*state, playlist_id); }
auto list_playlists(State state) { return playlists::list_playlists(*state); }
auto list_playlists_containing_track(State state, std::int64_t track_id) {
    return playlists::list_playlists_containing_track(*state, track_id);
}
auto list_playlist_tracks(State state, std::int64_t playlist_id) {
    return playlists::list_playlist_tracks(*state, playlist_id);
}
// The source type travels as plain text and is not checked here, so an unknown kind is left for
// the module to deal with.
auto add_source_to_playlist(State state, std::int64_t playlist_id, std::string source_type, std::int64_t source_id) {
    return playlists::add_source_to_playlist(*state, playlist_id, source_type, source_id);
}
auto reorder_playlist_track(State state, std::int64_t playlist_id, std::int64_t track_id, std::int64_t new_position) {
    return playlists::reorder_playlist_track(*state, playlist_id, track_id, new_position);
}
// Chains on caller_path's result: when the path is refused, and_then skips the lambda and returns
// the error, so nothing is noted as pending and no export begins. The lambda may capture by
// reference because and_then runs it before returning.
tl::expected<void, AppError> export_playlist_m3u(State state, std::int64_t playlist_id, std::string dest_path) {
    return caller_path("destPath", dest_path).and_then([&](const std::filesystem::path& destination) {
        // Noted while it writes, so that a start after a kill removes its partial.
        const storage::PendingExport pending(state->paths().data_root(), destination);
        // The module's result is computed while the pending note is still in scope. The note is
        // destroyed only after the export has returned, whether it succeeded or failed.
        return playlists::export_playlist_m3u(*state, playlist_id, destination);
    });
}

auto clear_playlist_cover(State state, std::int64_t playlist_id) {
    return playlists::clear_playlist_cover(*state, playlist_id);
}
auto regenerate_playlist_auto_cover(State state, std::int64_t playlist_id) {
    return playlists::regenerate_playlist_auto_cover(*state, playlist_id);
}
// A refused path is a failed cover command like any other, and is logged as one.
tl::expected<void, AppError> set_playlist_cover_from_file(State state, std::int64_t playlist_id, std::string file_path) {
    // Kept in a non-const variable rather than chained, because the refusal has to be logged
    // before its error is moved into the return value.
    auto file = caller_path("filePath", file_path);
    if (!file) {
        // Must come before the move below, which may leave the error's text empty.
        playlists::log_command_failure("set_from_file", playlist_id, file.error());
        return tl::unexpected(std::move(file.error()));
    }
    // Reached only with an accepted path, so the dereference always finds a value.
    return playlists::set_playlist_cover_from_file(*state, playlist_id, *file);
}
// Takes no state and no playlist id, since the preview is made from the file alone and the answer
// comes back as a string.
tl::expected<std::string, AppError> preview_playlist_cover_from_file(std::string file_path) {
    auto file = caller_path("filePath", file_path);
    if (!file) {
        // No playlist is involved in a preview, so the log entry carries nullopt where the setter
        // gives an id.
        playlists::log_command_failure("preview", std::nullopt, file.error());
        return tl::unexpected(std::move(file.error()));
    }
    return playlists::preview_playlist_cover_from_file(*file);
}

}  // namespace

// Descriptors are matched to wrapper parameters by position, so each list must follow its
// wrapper's signature. The shared ones are declared once, which keeps the argument names
// "playlistId" and "trackId" the same in every command that uses them.
void register_playlist_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto playlist_id = arg<std::int64_t>("playlistId");
    const auto track_id = arg<std::int64_t>("trackId");
    table.add(async_blocking_command("create_playlist", create_playlist, state,
                                     arg<playlists::CreatePlaylistInput>("input")));
    table.add(async_blocking_command("update_playlist", update_playlist, state, playlist_id,
                                     arg<playlists::UpdatePlaylistInput>("input")));
    table.add(async_blocking_command("delete_playlist", delete_playlist, state, playlist_id));
    table.add(async_blocking_command("get_playlist", get_playlist, state, playlist_id));
    table.add(async_blocking_command("list_playlists", list_playlists, state));
    table.add(async_blocking_command("list_playlists_containing_track", list_playlists_containing_track, state, track_id));
    table.add(async_blocking_command("list_playlist_tracks", list_playlist_tracks, state, playlist_id));
    table.add(async_blocking_command("add_source_to_playlist", add_source_to_playlist, state, playlist_id,
                                     arg<std::string>("sourceType"), arg<std::int64_t>("sourceId")));
    // Three 64-bit integers in a row: swapping two descriptors would still compile and act on the
    // wrong rows. With playlistId 7, trackId 42 and newPosition 0, the module is called with 7,
    // 42, 0 in that order.
    table.add(async_blocking_command("reorder_playlist_track", reorder_playlist_track, state, playlist_id, track_id,
                                     arg<std::int64_t>("newPosition")));
    table.add(async_blocking_command("clear_playlist_cover", clear_playlist_cover, state, playlist_id));
    table.add(async_blocking_command("regenerate_playlist_auto_cover", regenerate_playlist_auto_cover, state,
                                     playlist_id));
    table.add(async_blocking_command("set_playlist_cover_from_file", set_playlist_cover_from_file, state, playlist_id,
                                     arg<std::string>("filePath")));
    // The only command here without the state descriptor, matching a wrapper whose sole parameter
    // is the path.
    table.add(async_blocking_command("preview_playlist_cover_from_file", preview_playlist_cover_from_file,
                                     arg<std::string>("filePath")));
    table.add(async_blocking_command("export_playlist_m3u", export_playlist_m3u, state, playlist_id,
                                     arg<std::string>("destPath")));
}

}  // namespace larkspin::commands

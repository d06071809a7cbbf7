/*
 * Turns the interface's catalogue calls into calls on the mirror and the server's library, with
 * thin functions that the register function at the end binds to command names. The projection
 * reads (playlists, queue, overview) go through read_projection, which leases a connection and has
 * an empty answer ready for a missing profile. Search, album and artist are handed the remote
 * access from access_from instead of a database connection. The mirror walk comes in two steps:
 * claim_mirror takes a hold when the call arrives, and remote_mirror_catalogue later passes that
 * hold to the walk.
 */
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/mirror/catalogue_reads.hpp"
#include "app/remote_library/mirror/catalogue_upkeep.hpp"
#include "app/remote_library/mirror/catalogue_walk.hpp"
#include "app/remote_library/mirror/companion_session.hpp"
#include "app/remote_library/mirror/mirror_state.hpp"
#include "app/remote_library/mirror/projection_lists.hpp"
#include "app/remote_library/mirror/remote_overview.hpp"
#include "app/remote_library/remote_auth.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

namespace mirror = remote_library::mirror;
using AppPtr = std::shared_ptr<framework::AppHandle>;
using StatePtr = std::shared_ptr<AppState>;

// Without an application handle the result is a default-built RemoteAccess and not an error, so
// the three reads that use it still reach the catalogue functions, which decide what to answer.
remote::RemoteAccess access_from(const AppPtr& app) { return app ? remote::access_of(*app) : remote::RemoteAccess{}; }

// Runs `read` on a connection of the active profile; `empty` without one.
template <class Answer, class Read>
tl::expected<Answer, AppError> read_projection(const StatePtr& state, Answer empty, Read&& read) {
    auto leased = remote_library::remote_auth::profile_pool(*state);
    // Two layers are told apart here: a lease that failed is an error for the caller, while a
    // lease that succeeded but holds nothing goes on to the next test.
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // Having no profile counts as an answer: a list command gives an empty list and the overview a
    // default-built one. An error here would turn those calls into failures.
    if (!*leased) return empty;
    auto conn = (**leased)->acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    // The connection is held only until this function returns, so the read must hand back finished
    // values and keep no reference to the connection.
    return read(**conn);
}

// Taken as the call comes in, so the cancel that follows it reaches the walk.
// Offline the call is refused there and then: it holds nothing a cancel or a
// second call could take for a running walk.
tl::expected<mirror::MirrorHold, AppError> claim_mirror(const AppPtr&) {
    if (offline::is_offline()) return tl::unexpected(mirror::offline_refusal());
    return mirror::MirrorHold();
}

tl::expected<mirror::CatalogueMirrorReport, AppError> remote_mirror_catalogue(
    tl::expected<mirror::MirrorHold, AppError> hold, AppPtr app) {
    if (!app) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    // The hold is moved on to the walk, so it must not be used here afterwards.
    return mirror::walk(*app, std::move(*hold));
}

tl::expected<bool, AppError> remote_cancel_catalogue_mirror() { return mirror::request_cancel(); }

tl::expected<mirror::CatalogueStats, AppError> remote_catalogue_stats(StatePtr state) {
    // There is no empty answer on this path, unlike in read_projection: a failed lease is returned
    // as the error it is. The pool itself is passed on, not a connection.
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    return mirror::catalogue_stats(**leased);
}

tl::expected<void, AppError> remote_clear_catalogue(StatePtr state) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    return mirror::clear_catalogue(**leased);
}

tl::expected<std::vector<mirror::RemotePlaylistView>, AppError> remote_list_playlists(StatePtr state) {
    return read_projection(state, std::vector<mirror::RemotePlaylistView>{},
                           [](db::SqliteConnection& conn) { return mirror::list_playlists(conn); });
}

tl::expected<std::vector<mirror::RemoteSongView>, AppError> remote_list_playlist_tracks(StatePtr state,
                                                                                        std::string playlist_id) {
    // Capturing the id by reference works because the read runs inside this call, while the
    // parameter still exists.
    return read_projection(state, std::vector<mirror::RemoteSongView>{},
                           [&](db::SqliteConnection& conn) { return mirror::read::playlist_tracks(conn, playlist_id); });
}

tl::expected<std::vector<mirror::RemoteSongView>, AppError> remote_list_queue(StatePtr state) {
    return read_projection(state, std::vector<mirror::RemoteSongView>{},
                           [](db::SqliteConnection& conn) { return mirror::queue_tracks(conn); });
}

tl::expected<mirror::RemoteOverview, AppError> remote_get_overview(StatePtr state) {
    return read_projection(state, mirror::RemoteOverview{},
                           [](db::SqliteConnection& conn) { return mirror::read::overview(conn); });
}

tl::expected<std::vector<mirror::RemoteSongView>, AppError> remote_search_catalogue(AppPtr app, std::string query) {
    return mirror::catalogue::search(access_from(app), query);
}

tl::expected<mirror::RemoteAlbumDetail, AppError> remote_get_album(AppPtr app, std::string album_id) {
    return mirror::catalogue::album(access_from(app), album_id);
}

tl::expected<mirror::ArtistDetailResponse, AppError> remote_get_artist(AppPtr app, std::string artist_id) {
    return mirror::catalogue::artist(access_from(app), artist_id);
}

}  // namespace

// Arguments are bound by position: each descriptor after the function feeds the next parameter,
// and the quoted name is the key the interface sends. For the claimed command the claim's result
// comes first, ahead of app_param.
void register_remote_catalogue_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Everything here waits for the server or the database: the blocking pool.
    table.add(claimed_blocking_command("remote_mirror_catalogue", claim_mirror, remote_mirror_catalogue, app_param));
    // Registered as a sync command and not on the blocking pool, so a cancel does not have to
    // queue behind the work it is meant to stop.
    table.add(sync_command("remote_cancel_catalogue_mirror", remote_cancel_catalogue_mirror));
    table.add(async_blocking_command("remote_catalogue_stats", remote_catalogue_stats, inject<AppState>("state")));
    table.add(async_blocking_command("remote_clear_catalogue", remote_clear_catalogue, inject<AppState>("state")));
    table.add(async_blocking_command("remote_list_playlists", remote_list_playlists, inject<AppState>("state")));
    table.add(async_blocking_command("remote_list_playlist_tracks", remote_list_playlist_tracks,
                                     inject<AppState>("state"), arg<std::string>("playlistId")));
    table.add(async_blocking_command("remote_list_queue", remote_list_queue, inject<AppState>("state")));
    table.add(async_blocking_command("remote_get_overview", remote_get_overview, inject<AppState>("state")));
    table.add(async_blocking_command("remote_search_catalogue", remote_search_catalogue, app_param,
                                     arg<std::string>("query")));
    table.add(async_blocking_command("remote_get_album", remote_get_album, app_param, arg<std::string>("albumId")));
    table.add(async_blocking_command("remote_get_artist", remote_get_artist, app_param, arg<std::string>("artistId")));
}

}  // namespace larkspin::commands

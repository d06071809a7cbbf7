// The download commands hold the active profile's lease until they answer; the
// cache commands only need its id. Folder work runs on the blocking pool.
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/remote/artwork_cache.hpp"
#include "app/remote_library/transfers/downloads.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/db/pool.hpp"
#include "core/io/cache_folder.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

namespace transfers = remote_library::transfers;

// Manages what is kept on disk from the server: downloaded tracks, cached streams and cached
// artwork. Commands that list, count or remove downloads run a transfers function through
// with_active_connection, while the download itself works from the app handle and its
// RemoteAccess. The cache commands ask the state's paths for the profile's folder and then measure
// or clear the files in it.
struct StreamCacheInfo {
    std::uint64_t bytes = 0;
    // Filled from the number of files in the cache folder, so three files are shown as three
    // tracks.
    std::uint64_t tracks = 0;
};

// Names the record and its fields for the wire layer. A field added to the struct also has to be
// listed here to be part of that description.
constexpr auto describe(wire::Tag<StreamCacheInfo>) {
    using R = StreamCacheInfo;
    return wire::record<R>("StreamCacheInfo", wire::field("bytes", &R::bytes), wire::field("tracks", &R::tracks));
}

// `body` on a connection of the active profile, whose lease is held meanwhile.
template <class Body>
auto with_active_connection(const AppState& state, Body&& body) -> decltype(body(std::declval<db::SqliteConnection&>())) {
    // Declared before the connection and therefore destroyed after it: the connection is given up
    // first, the profile's lease last. The pair holds the pool first and the profile id second.
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto conn = active->first->acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    // The result of `body` is returned unchanged, and the return type is taken from it. It must
    // therefore be an expected with AppError, or the early returns above would not compile.
    return body(**conn);
}

tl::expected<transfers::RemoteDownload, AppError> remote_download_track(std::shared_ptr<framework::AppHandle> app,
                                                                        std::string track_id) {
    return transfers::download_track(*app, remote::access_of(*app), track_id);
}

tl::expected<bool, AppError> remote_remove_download(std::shared_ptr<AppState> state, std::string track_id) {
    // The lambda adds the track id to the call. The three commands below need nothing but the
    // connection and pass their function directly.
    return with_active_connection(*state, [&](db::SqliteConnection& conn) {
        return transfers::remove_download(conn, track_id);
    });
}

tl::expected<std::uint64_t, AppError> remote_clear_downloads(std::shared_ptr<AppState> state) {
    return with_active_connection(*state, transfers::clear_downloads);
}

tl::expected<std::vector<transfers::RemoteDownload>, AppError> remote_list_downloads(std::shared_ptr<AppState> state) {
    return with_active_connection(*state, transfers::list_downloads);
}

tl::expected<transfers::DownloadsInfo, AppError> remote_downloads_info(std::shared_ptr<AppState> state) {
    return with_active_connection(*state, transfers::downloads_info);
}

tl::expected<StreamCacheInfo, AppError> remote_stream_cache_info(std::shared_ptr<AppState> state) {
    // Only the id is read from the pair, but the local also holds the lease until the answer is
    // ready.
    auto active = state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    const auto folder = state->paths().remote_stream_dir(active->second);
    // The task uses the folder by reference, and its result is read right after, so the folder has
    // to stay alive until the task is done.
    auto usage = base::run_blocking_task([&] { return fs_util::cache_usage(folder); });
    if (!usage) return tl::unexpected(AppError::other("stream cache info: " + usage.error()));
    return StreamCacheInfo{usage->bytes, usage->files};
}

tl::expected<std::uint64_t, AppError> remote_clear_stream_cache(std::shared_ptr<AppState> state) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    const auto folder = state->paths().remote_stream_dir(active->second);
    auto cleared = base::run_blocking_task([&] { return fs_util::clear_files(folder); });
    // Two results are nested here. The outer one fails when the task itself did not complete and
    // carries a text; the inner one fails when clearing the files did and becomes an IoError. Both
    // must be checked before the double dereference below reaches the number.
    if (!cleared) return tl::unexpected(AppError::other("stream cache clear: " + cleared.error()));
    if (!*cleared) return tl::unexpected(AppError(IoError::from(cleared->error())));
    return **cleared;
}

tl::expected<remote::artwork::ArtworkCacheInfo, AppError> remote_artwork_cache_info(
    std::shared_ptr<AppState> state) {
    // The artwork commands ask for the id alone and hold no lease while they work on the folder.
    auto id = state->active_profile_id();
    if (!id) return tl::unexpected(std::move(id.error()));
    return remote::artwork::cache_stats(state->paths().remote_artwork_dir(*id));
}

tl::expected<void, AppError> remote_clear_artwork_cache(std::shared_ptr<AppState> state) {
    auto id = state->active_profile_id();
    if (!id) return tl::unexpected(std::move(id.error()));
    auto cleared = remote::artwork::clear_cache_files(state->paths().remote_artwork_dir(*id));
    // The error is reduced to its message with a prefix, unlike the stream cache, which keeps an
    // IoError. Success carries no number back either.
    if (!cleared) return tl::unexpected(AppError::other("artwork cache clear: " + cleared.error().message()));
    return {};
}

}  // namespace

void register_remote_transfer_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One injected state serves the eight commands that take it; only remote_download_track gets
    // the app handle instead.
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("remote_download_track", remote_download_track, app_param,
                                     arg<std::string>("trackId")));
    table.add(async_blocking_command("remote_remove_download", remote_remove_download, state,
                                     arg<std::string>("trackId")));
    table.add(async_blocking_command("remote_clear_downloads", remote_clear_downloads, state));
    table.add(async_blocking_command("remote_list_downloads", remote_list_downloads, state));
    table.add(async_blocking_command("remote_downloads_info", remote_downloads_info, state));
    table.add(async_blocking_command("remote_stream_cache_info", remote_stream_cache_info, state));
    table.add(async_blocking_command("remote_clear_stream_cache", remote_clear_stream_cache, state));
    table.add(async_blocking_command("remote_artwork_cache_info", remote_artwork_cache_info, state));
    table.add(async_blocking_command("remote_clear_artwork_cache", remote_clear_artwork_cache, state));
}

}  // namespace larkspin::commands

// Lyrics of library tracks: the cache, the full lookup, a fresh lookup, clearing
// and exporting, and which excluded genre keeps a track from being looked up.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/clear_export.hpp"
#include "app/lyrics/fetch.hpp"
#include "app/lyrics/local_sources.hpp"
#include "app/lyrics/provider_settings.hpp"
#include "app/lyrics/services.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/pending_exports.hpp"
#include "core/db/pool.hpp"
#include "core/plugins/enricher_calls.hpp"

namespace larkspin::commands {

namespace {

using OptionalLyrics = tl::expected<std::optional<lyrics::LyricsResult>, AppError>;

// Lyrics are matched by file hash and not by track id, so tracks with the same hash share one
// cached row. A track whose hash is NULL matches none, because NULL equals nothing in SQL.
constexpr std::string_view kSelectCachedRow =
    "SELECT 1 FROM track t JOIN app.lyrics l ON l.file_hash = t.file_hash WHERE t.id = ?";

// Receives no lyrics services and no plug-in calls, unlike the two lookups below; it works from
// the profile's pool and the track id alone.
OptionalLyrics get_lyrics(std::shared_ptr<AppState> state, std::int64_t track_id) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return lyrics::lyrics_local::cached_or_sidecar(**pool, track_id);
}

OptionalLyrics fetch_lyrics(std::shared_ptr<AppState> state, std::shared_ptr<lyrics::LyricsServices> services,
                            std::shared_ptr<plugins::EnricherCalls> calls, std::int64_t track_id) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The braces bundle references to the services and the plug-in calls for this one call; the
    // shared pointers in the parameters keep both alive meanwhile.
    return lyrics::lyrics_fetch::fetch_track_lyrics({*services, *calls}, **pool, track_id, false);
}

// The provider is optional and goes on as received, so an absent one is left to the refetch code
// to interpret.
OptionalLyrics refetch_lyrics(std::shared_ptr<AppState> state, std::shared_ptr<lyrics::LyricsServices> services,
                              std::shared_ptr<plugins::EnricherCalls> calls, std::int64_t track_id,
                              std::optional<std::string> provider) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return lyrics::lyrics_fetch::refetch_track_lyrics({*services, *calls}, **pool, track_id, provider);
}

tl::expected<void, AppError> clear_lyrics(std::shared_ptr<AppState> state, std::int64_t track_id) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return lyrics::lyrics_files::clear_lyrics(**pool, track_id);
}

// The target path and the profile are both checked before anything is noted or written, so a
// refused call leaves no pending note behind.
tl::expected<void, AppError> export_lyrics_to_path(std::shared_ptr<AppState> state, std::string target_path,
                                                   std::string content) {
    auto target = caller_path("targetPath", target_path);
    if (!target) return tl::unexpected(std::move(target.error()));
    // The pool is only tested here and then dropped: exporting requires an available profile
    // although the content comes from the caller.
    if (auto pool = state->profile_pool(); !pool) return tl::unexpected(std::move(pool.error()));
    // Noted while it writes, so that a start after a kill removes its partial.
    const storage::PendingExport pending(state->paths().data_root(), *target);
    // The pending note above has to be a named local: it is destroyed after this call has
    // finished, whereas an unnamed temporary would be gone before the write began.
    return lyrics::lyrics_files::export_to_path(target_path, content);
}

// Returns the genre that keeps the track from being looked up, or an empty optional when nothing
// does. The cheaper answers come first: a cached row, then an empty exclusion list, and only then
// are the track's genres read and compared.
tl::expected<std::optional<std::string>, AppError> lyrics_excluded_genre(std::shared_ptr<AppState> state,
                                                                         std::int64_t track_id) {
    namespace providers = lyrics::lyrics_providers;
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // A failure to get a connection, to bind the statement or to step it reaches the single check
    // below as a database error.
    auto cached = (*pool)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto stmt = conn.bound(kSelectCachedRow, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        // True when a row exists. The row's content is never read, which is why the query selects
        // just 1.
        return (*stmt)->step();
    });
    if (!cached) return tl::unexpected(AppError(cached.error()));
    // Cached lyrics win over the exclusion: a track with a cached row gets the empty answer even
    // if one of its genres is on the list.
    if (*cached) return std::optional<std::string>{};
    auto entries = providers::excluded_genres(**pool);
    if (!entries) return tl::unexpected(std::move(entries.error()));
    // With nothing excluded no genre can match, so the query for the track's genres is skipped.
    if (entries->empty()) return std::optional<std::string>{};
    auto genres = providers::track_genres(**pool, track_id);
    if (!genres) return tl::unexpected(std::move(genres.error()));
    return providers::first_excluded_genre(*genres, *entries);
}

}  // namespace

void register_lyrics_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Database, files, plug-ins and online services: blocking pool.
    table.add(
        async_blocking_command("get_lyrics", get_lyrics, inject<AppState>("state"), arg<std::int64_t>("trackId")));
    table.add(async_blocking_command("fetch_lyrics", fetch_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"),
                                     inject<plugins::EnricherCalls>("plugin_calls"), arg<std::int64_t>("trackId")));
    // The provider descriptor is optional like the handler's parameter, so a caller may leave it
    // out.
    table.add(async_blocking_command("refetch_lyrics", refetch_lyrics, inject<AppState>("state"),
                                     inject<lyrics::LyricsServices>("lyrics_services"),
                                     inject<plugins::EnricherCalls>("plugin_calls"), arg<std::int64_t>("trackId"),
                                     arg<std::optional<std::string>>("provider")));
    table.add(
        async_blocking_command("clear_lyrics", clear_lyrics, inject<AppState>("state"), arg<std::int64_t>("trackId")));
    // Both arguments are strings, so their order must match the handler's: swapped, the content
    // would be taken for the path.
    table.add(async_blocking_command("export_lyrics_to_path", export_lyrics_to_path, inject<AppState>("state"),
                                     arg<std::string>("targetPath"), arg<std::string>("content")));
    table.add(async_blocking_command("lyrics_excluded_genre", lyrics_excluded_genre, inject<AppState>("state"),
                                     arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands

/*
 * Runs the catalogue walk from start to finish. The entry point refuses offline work, checks that
 * it holds the walk, opens the session and the profile's pool, and ties them into a WalkContext
 * that carries them through the passes together with a reference to the report they fill. The
 * passes run in a fixed order: libraries, change feeds, artists, albums, then the sweep. Album
 * staleness depends on the feeds having run first. A cancel is a flag polled between pages, albums
 * and passes; a pass that sees it returns success, so its caller has to ask the flag again.
 */
#include "app/remote_library/mirror/catalogue_walk.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/preferences/offline.hpp"
#include "app/remote/mirror_progress.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/remote_error.hpp"
#include "app/remote_library/mirror/album_writer.hpp"
#include "app/remote_library/mirror/companion_session.hpp"
#include "app/remote_library/mirror/feed_pass.hpp"
#include "app/remote_library/mirror/library_sweep.hpp"
#include "app/remote_library/mirror/mirror_rows.hpp"
#include "app/remote_library/mirror/mirror_state.hpp"
#include "app/remote_library/mirror/walk_context.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote_library::mirror {

namespace {

constexpr std::string_view kLibrariesListPath = "/api/v2/libraries";
constexpr std::string_view kArtistsListPath = "/api/v2/artists";
constexpr std::string_view kAlbumsListPath = "/api/v2/albums";
constexpr std::string_view kAlbumPathHead = "/api/v2/albums/";
// Also the end-of-list test: a page with fewer rows than this is taken as the last one.
constexpr std::int64_t kListPageSize = 200;

// Only the text of the request error survives the conversion to AppError; its kind and code are
// gone for the callers.
tl::expected<std::vector<LibraryAccessDto>, AppError> list_libraries(const remote::RemoteClient& client) {
    auto listed = client.fetch_json<std::vector<LibraryAccessDto>>(client.request("GET", kLibrariesListPath));
    if (!listed) return tl::unexpected(AppError::other("library list failed: " + listed.error().text()));
    return std::move(*listed);
}

// Stores the artists page by page and remembers their ids, so that artists the server no longer
// lists can be deleted at the end. With 450 artists the pages hold 200, 200 and 50, and the short
// third page completes the listing; with exactly 400, a third request comes back empty and does
// the same.
tl::expected<void, AppError> walk_artists(const WalkContext& walk) {
    IdSet listed;
    bool complete = false;
    // A cancel leaves the loop through this condition with `complete` still false, which rules out
    // the deletion below.
    for (std::int64_t offset = 0; !cancel_requested(); offset += kListPageSize) {
        auto page = fetch_page<ArtistListItem>(walk.client, kArtistsListPath, offset, kListPageSize,
                                               "artist listing failed: ");
        if (!page) return tl::unexpected(page.error());
        if (page->empty()) {
            complete = true;
            break;
        }
        if (auto done = store_artist_page(walk.pool, *page, clock::now_ms()); !done) return done;
        for (const auto& artist : *page) listed.insert(artist.id);
        walk.report.artists_seen += static_cast<std::int64_t>(page->size());
        report_progress(walk, "artists", walk.report.artists_seen);
        if (static_cast<std::int64_t>(page->size()) < kListPageSize) {
            complete = true;
            break;
        }
    }
    // Deleting needs the full listing: after a cancel, artists on the pages not yet read would
    // look unlisted although the server still has them. An empty listing deletes nothing either,
    // since it would otherwise mark the whole artist table as unlisted.
    if (!complete || listed.empty()) return {};
    return delete_unlisted_artists(walk.pool, listed);
}

// Fetches one stale album and hands its songs to the writer, which commits
// them while the walk goes on with the next request.
tl::expected<void, AppError> fetch_album(const WalkContext& walk, AlbumWriter& writer, const AlbumListItem& album) {
    // The id comes from the server and goes into a URL path, so it is encoded first. An id that
    // cannot be encoded fails the album pass, as a failed fetch does.
    const auto segment = remote::client::encode_path_segment(album.id);
    if (!segment) return tl::unexpected(unusable_identifier());
    auto detail =
        walk.client.fetch_json<AlbumDetailDto>(walk.client.request("GET", std::string(kAlbumPathHead) + *segment));
    if (!detail) return tl::unexpected(AppError::other("album fetch failed: " + detail.error().text()));
    return writer.submit(album.id, std::move(detail->songs));
}

// The stale albums of one page, fetched in order; false when a cancel cut
// the page short. However the page ends, the albums fetched before commit
// first, and a failed commit is the page's failure.
tl::expected<bool, AppError> fetch_stale(const WalkContext& walk, AlbumWriter& writer,
                                         const std::vector<const AlbumListItem*>& stale) {
    // Holds one of three endings: true for a whole page, false for a cancel, or the fetch error.
    // It is kept in a variable instead of being returned at once so that every ending passes
    // through the drain below.
    tl::expected<bool, AppError> fetched = true;
    for (const auto* album : stale) {
        if (cancel_requested()) {
            fetched = false;
            break;
        }
        if (auto done = fetch_album(walk, writer, *album); !done) {
            fetched = tl::unexpected(done.error());
            break;
        }
    }
    if (auto committed = writer.drain(); !committed) return tl::unexpected(committed.error());
    return fetched;
}

// Lists the albums page by page and fetches songs just for the stale ones. The stored albums are
// read once, before any page is written, so each album is compared with the mirror as the feeds
// left it.
tl::expected<void, AppError> walk_albums(const WalkContext& walk) {
    auto stored = read_stored_albums(walk.pool);
    if (!stored) return tl::unexpected(stored.error());
    // Counts albums of finished pages for the progress display, while `albums_seen` grows as soon
    // as a page arrives. A cancel during the third full page leaves 600 seen but 400 here.
    std::int64_t listed = 0;
    AlbumWriter writer(walk.pool, walk.report);
    for (std::int64_t offset = 0; !cancel_requested(); offset += kListPageSize) {
        auto page = fetch_page<AlbumListItem>(walk.client, kAlbumsListPath, offset, kListPageSize,
                                              "album listing failed: ");
        if (!page) return tl::unexpected(page.error());
        if (page->empty()) break;
        walk.report.albums_seen += static_cast<std::int64_t>(page->size());
        // Pointers into `page`, which stays alive and unchanged until fetch_stale has returned.
        std::vector<const AlbumListItem*> stale;
        for (const auto& album : *page)
            if (album_is_stale(*stored, album.id, album.song_count)) stale.push_back(&album);
        // The page's album rows are stored before its songs are requested, so a failed song
        // request does not take the rows with it.
        if (auto done = store_album_page(walk.pool, *page); !done) return done;
        auto whole = fetch_stale(walk, writer, stale);
        if (!whole) return tl::unexpected(whole.error());
        // A cancel ends the pass without an error; run_passes finds out by asking the flag.
        if (!*whole) return {};
        listed += static_cast<std::int64_t>(page->size());
        report_progress(walk, "albums", listed);
        if (static_cast<std::int64_t>(page->size()) < kListPageSize) break;
    }
    return {};
}

tl::expected<void, AppError> run_passes(const WalkContext& walk) {
    auto libraries = list_libraries(walk.client);
    if (!libraries) return tl::unexpected(libraries.error());
    walk.report.libraries = static_cast<std::int64_t>(libraries->size());
    if (auto done = store_libraries(walk.pool, *libraries); !done) return done;

    FeedTally tally;
    // Has to precede walk_albums: an album event clears the album's stamp, and the album pass
    // reads the stamps when it starts. It returns nothing because a feed failure does not stop the
    // walk.
    events::apply_all_feeds(walk.client, walk.pool, tally);
    walk.report.feed_applied = tally.applied;
    walk.report.feed_unlinked = tally.unlinked;

    if (auto done = walk_artists(walk); !done) return done;
    if (cancel_requested()) return {};
    if (auto done = walk_albums(walk); !done) return done;
    // The sweep is left out after a cancel, when the listings may be incomplete, and when the
    // server named no libraries at all.
    if (cancel_requested() || libraries->empty()) return {};
    return sweep_and_purge(walk, *libraries);
}

}  // namespace

void report_progress(const WalkContext& walk, std::string_view phase, std::int64_t done) {
    remote::mirror::report_progress(walk.app, walk.task, phase, done, 0);
}

AppError unusable_identifier() { return AppError::other(std::string(remote::kUnusableIdentifier)); }

tl::expected<CatalogueMirrorReport, AppError> walk(const framework::AppHandle& app) { return walk(app, MirrorHold()); }

// The hold is taken by value, so it lasts as long as this call. Offline mode is tested first and
// gives an error even while another walk runs.
tl::expected<CatalogueMirrorReport, AppError> walk(const framework::AppHandle& app, MirrorHold hold) {
    if (offline::is_offline()) return tl::unexpected(offline_refusal());
    if (!hold.held()) {
        // A walk already running is a normal answer with a flag set, not an error.
        CatalogueMirrorReport busy;
        busy.already_running = true;
        return busy;
    }
    // Cancelling the task raises the same flag the passes poll. Without a task entry the context
    // below gets a null task.
    std::optional<TaskHandle> task =
        tasks::start_if_managed(app, TaskKind::CatalogueMirror, 0, [] { request_cancel(); });
    const auto access = remote::access_of(app);
    auto session = open_session(access);
    if (!session) return tl::unexpected(session.error());
    // The pool is chosen by the session's profile id, so the client and the database belong to the
    // same profile even if the active one changes meanwhile.
    auto pooled = access.state->profile_pool_for(session->profile_id);
    if (!pooled) return tl::unexpected(pooled.error());
    CatalogueMirrorReport report;
    // Borrows the locals above, which must outlive run_passes. The passes write their counts
    // straight into `report`.
    const WalkContext context{app, task ? &*task : nullptr, session->client, *pooled->first, report};
    if (auto done = run_passes(context); !done) return tl::unexpected(done.error());
    // Cancelled passes return success, so the flag is what marks the report as cut short.
    report.cancelled = cancel_requested();
    return report;
}

}  // namespace larkspin::remote_library::mirror

/*
 * Pages through the track listing of each library into one id set, then brings the local track
 * rows into line with it. sweep_and_purge runs the steps in a fixed order: list, read what is
 * held, mark, fetch, purge. The set must be complete before the later steps start, because the
 * purge takes an id missing from it as a track that is gone; a listing error or a cancel therefore
 * returns before the first write to a track row. Marking, each fetched track and the purge commit
 * separately, so a later failure keeps what earlier steps stored.
 */
#include "app/remote_library/mirror/library_sweep.hpp"

#include <string>

#include "app/remote/path_segment.hpp"
#include "app/remote/projection_exec.hpp"
#include "app/remote/projection_store.hpp"
#include "app/remote_library/mirror/mirror_rows.hpp"
#include "app/remote_library/mirror/mirror_state.hpp"
#include "app/remote_library/mirror/walk_choice.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::remote_library::mirror {

namespace {

constexpr std::string_view kSweepPhase = "sweep";
constexpr std::string_view kSweepPathHead = "/api/v2/libraries/";
constexpr std::string_view kSweepPathTail = "/tracks";
constexpr std::string_view kTrackPathHead = "/api/v2/tracks/";
// Both the step between requests and the test for the last page, so the two must stay the same
// number.
constexpr std::int64_t kSweepPageSize = 500;
constexpr std::string_view kStampLibrary = "UPDATE remote_library SET mirrored_at = ? WHERE remote_id = ?";
constexpr std::string_view kHeldTracks = "SELECT remote_id FROM remote_track";
// The EXISTS guard gives no rows at all while has_clip is NULL throughout the table. With values
// NULL, NULL and 1 the first two ids come back; with three NULLs none do.
constexpr std::string_view kClipOpenTracks =
    "SELECT remote_id FROM remote_track\n"
    "WHERE has_clip IS NULL\n"
    "AND EXISTS (SELECT 1 FROM remote_track WHERE has_clip IS NOT NULL)";
constexpr std::string_view kCatalogueTracks = "SELECT remote_id FROM remote_track WHERE in_catalogue = 1";

tl::expected<void, AppError> stamp_library(db::Pool& pool, const std::string& library_id) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return remote::projection::run_statement(**conn, kStampLibrary, clock::now_ms(), library_id);
}

// Lists every library's tracks into `swept`; false when a cancel stopped it.
tl::expected<bool, AppError> sweep_libraries(const WalkContext& walk, const std::vector<LibraryAccessDto>& libraries,
                                             IdSet& swept) {
    for (const auto& library : libraries) {
        // The loop has no bound of its own: a short page or an early return ends it. A library of
        // 1200 tracks is read at offsets 0, 500 and 1000, the last giving 200; one of exactly 1000
        // needs a third, empty page to end.
        for (std::int64_t offset = 0;; offset += kSweepPageSize) {
            if (cancel_requested()) return false;
            const auto segment = remote::client::encode_path_segment(library.id);
            // An id that cannot be encoded fails the whole sweep. Skipping the library would leave
            // its tracks out of the set, and the purge would take them out.
            if (!segment) return tl::unexpected(unusable_identifier());
            auto page = fetch_page<TrackRecordDto>(walk.client,
                                                   std::string(kSweepPathHead) + *segment + std::string(kSweepPathTail),
                                                   offset, kSweepPageSize, "library sweep failed: ");
            if (!page) return tl::unexpected(page.error());
            if (!page->empty()) {
                // Unavailable entries stay out of the set, so the purge treats them like tracks no
                // longer listed. A track listed by two libraries counts once.
                for (const auto& entry : *page)
                    if (entry.available) swept.insert(entry.id);
                report_progress(walk, kSweepPhase, static_cast<std::int64_t>(swept.size()));
            }
            // The test uses the raw page size, not the number of ids inserted, so a full page with
            // unavailable entries does not end the listing early.
            if (static_cast<std::int64_t>(page->size()) < kSweepPageSize) {
                if (auto done = stamp_library(walk.pool, library.id); !done) return tl::unexpected(done.error());
                break;
            }
        }
    }
    return true;
}

// Marks the held tracks the sweep listed. Those already marked (after a first
// walk, nearly all) are passed over: rewriting a row with the value it holds
// would still put its page in the log.
tl::expected<void, AppError> mark_swept(db::Pool& pool, const IdSet& swept, const IdSet& held) {
    auto marked = read_id_set(pool, kCatalogueTracks);
    if (!marked) return tl::unexpected(marked.error());
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    // The intersection is the same whichever set is walked, so the smaller is walked and the
    // larger probed: with 40000 swept and 300 held, 300 lookups do.
    const bool swept_smaller = swept.size() <= held.size();
    const IdSet& walked = swept_smaller ? swept : held;
    const IdSet& other = swept_smaller ? held : swept;
    for (const auto& id : walked)
        if (other.contains(id) && !marked->contains(id))
            if (auto done = mark_in_catalogue(**tx, id); !done) return done;
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> fetch_one_track(const WalkContext& walk, const std::string& track_id) {
    const auto segment = remote::client::encode_path_segment(track_id);
    if (!segment) return tl::unexpected(unusable_identifier());
    // The request completes before the transaction begins, so no transaction stays open while
    // waiting for the network.
    auto song =
        walk.client.fetch_json<remote::SongItem>(walk.client.request("GET", std::string(kTrackPathHead) + *segment));
    if (!song) return tl::unexpected(AppError::other("track fetch failed: " + song.error().text()));
    auto tx = db::Transaction::begin(walk.pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    // The row has to exist before the mark, which is an UPDATE and would otherwise match nothing.
    if (auto done = remote::projection::cache_song(**tx, *song); !done) return done;
    if (auto done = mark_in_catalogue(**tx, song->id); !done) return done;
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> fetch_missing(const WalkContext& walk, const IdSet& swept, const IdSet& held,
                                           const IdSet& clip_open) {
    for (const auto& id : to_fetch(swept, held, clip_open)) {
        // Leaving the loop counts as success. The purge depends on the finished set, not on the
        // fetches skipped here.
        if (cancel_requested()) break;
        auto fetched = fetch_one_track(walk, id);
        if (!fetched) return fetched;
        ++walk.report.orphans_mirrored;
    }
    return {};
}

tl::expected<void, AppError> purge(const WalkContext& walk, const IdSet& swept) {
    auto marked = read_id_set(walk.pool, kCatalogueTracks);
    if (!marked) return tl::unexpected(marked.error());
    auto tx = db::Transaction::begin(walk.pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    std::int64_t removed = 0;
    // Rows without the mark are not looked at, so a track cached for another reason stays.
    for (const auto& id : *marked) {
        if (swept.contains(id)) continue;
        auto gone = take_out_of_catalogue(**tx, id);
        if (!gone) return tl::unexpected(gone.error());
        // Counts deleted rows, not unmarked ones: of three tracks gone from the listing, one of
        // them in a playlist, this adds 2.
        removed += *gone;
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    // Added after the commit, so a failed purge reports no removals.
    walk.report.removed += removed;
    return {};
}

}  // namespace

tl::expected<void, AppError> sweep_and_purge(const WalkContext& walk,
                                             const std::vector<LibraryAccessDto>& libraries) {
    // With no libraries this stays empty and the sweep still finishes, so the purge then unmarks
    // each marked track.
    IdSet swept;
    auto finished = sweep_libraries(walk, libraries, swept);
    if (!finished) return tl::unexpected(finished.error());
    if (!*finished || cancel_requested()) return {};
    // Marking and fetching both work from this one reading, taken before either writes.
    auto held = read_id_set(walk.pool, kHeldTracks);
    if (!held) return tl::unexpected(held.error());
    auto clip_open = read_id_set(walk.pool, kClipOpenTracks);
    if (!clip_open) return tl::unexpected(clip_open.error());
    if (auto done = mark_swept(walk.pool, swept, *held); !done) return done;
    if (auto done = fetch_missing(walk, swept, *held, *clip_open); !done) return done;
    return purge(walk, swept);
}

}  // namespace larkspin::remote_library::mirror

/*
 * Both batches read their whole list of items first, then hand the ids one at a time to a
 * single-item enrichment and count those that ended with a local picture. The album batch is a
 * plain loop. The artist batch is a walk: its constructor reads the list, step() handles one
 * artist, and finish() gives the count or the error kept since the constructor. They share the row
 * reader, the event sender and the task entry with its stop flag. A failing item costs a log line,
 * while a failing list read fails the run.
 */
#include "app/metadata/cover_batch.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/metadata/album_enrichment.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::metadata::cover_batch {

namespace {

constexpr std::string_view kCoverBatchLogTarget = "larkspin::metadata::cover_batch";
// The NULL artwork_id alone decides, so an album whose column is still NULL after one run is
// selected again by the next.
constexpr std::string_view kAlbumsWithoutCoverSql = "SELECT a.id, a.title FROM album a WHERE a.artwork_id IS NULL";
// The LEFT JOIN keeps artists that have no cache row; their m.expires_at is then NULL and selects
// them. An expiry equal to the bound time is already stale: with 1000 bound, a row expiring at
// 1000 is refreshed and one at 1001 is not.
constexpr std::string_view kArtistsToRefreshSql =
    "SELECT ar.id, ar.name FROM artist ar LEFT JOIN app.metadata_artist m ON m.deezer_id = ar.deezer_id"
    " WHERE ar.deezer_id IS NULL OR m.expires_at IS NULL OR m.expires_at <= ? ORDER BY ar.name COLLATE NOCASE";

struct BatchItem {
    std::int64_t id = 0;
    std::string name;
};

// Copies all rows out before returning, so no statement stays open during the slow enrichments.
// The SQL must select the integer id first and the text second; a NULL text becomes an empty name.
template <class... Values>
tl::expected<std::vector<BatchItem>, DatabaseError> select_items(db::Pool& pool, std::string_view sql,
                                                                 const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<BatchItem>, DatabaseError> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<BatchItem> items;
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            // step() has three outcomes: an error, true for a row to read, and false at the end,
            // where the collected items are the result.
            if (!*row) return items;
            items.push_back({(*stmt)->column_int64(0), (*stmt)->column_text(1).value_or(std::string())});
        }
    });
}

// Without an application handle the event is dropped and the batch runs on just the same.
template <class Progress>
void emit_progress(const framework::AppHandle* app, std::string_view event, const Progress& progress) {
    if (app) app->emit(event, wire::to_json(progress));
}

// The run's entry in the task list, when the application keeps one; a cancel
// asked there ends the walk after the current item.
class BatchTask {
public:
    BatchTask(const framework::AppHandle* app, std::uint64_t total) {
        if (!app) return;
        // The callback holds its own shared_ptr to the flag, not `this`, so a cancel that arrives
        // while the BatchTask is being destroyed still writes to a living flag.
        task_ = tasks::start_if_managed(*app, TaskKind::Enrichment, total,
                                        [stop = stop_] { stop->store(true, std::memory_order_relaxed); });
    }
    // Relaxed order is enough because the flag publishes no other data; a late read only lets one
    // more item through.
    bool stopped() const { return stop_->load(std::memory_order_relaxed); }
    void at(std::uint64_t position, std::uint64_t total, const std::string& name) {
        if (!task_) return;
        task_->set_detail(name);
        task_->set_progress(position, total);
    }

private:
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<TaskHandle> task_;
};

}  // namespace

tl::expected<std::uint64_t, AppError> batch_fetch_missing_album_covers(const AppState& state,
                                                                       const framework::AppHandle* app,
                                                                       const DeezerConfig& deezer) {
    if (offline::is_offline()) return 0;
    // The lease is held until the function returns, so every album is enriched in the pool its id
    // was read from.
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto albums = select_items(**leased, kAlbumsWithoutCoverSql);
    if (!albums) return tl::unexpected(AppError(std::move(albums.error())));
    const std::uint64_t total = albums->size();
    // Sent even when no album lacks a cover. Three albums give 0/3, 1/3, 2/3, 3/3; none gives a
    // single 0/0.
    emit_progress(app, kCoverFetchProgressEvent, CoverFetchProgress{0, total, {}});

    BatchTask task(app, total);
    std::uint64_t covered = 0;
    std::uint64_t position = 0;
    for (const auto& album : *albums) {
        // Tested before the position is raised, so a cancel never announces an album that is not
        // tried. The covers counted so far are still returned as a success.
        if (task.stopped()) break;
        ++position;
        emit_progress(app, kCoverFetchProgressEvent, CoverFetchProgress{position, total, album.name});
        task.at(position, total, album.name);
        auto enriched = enrich_album(**leased, deezer, state.paths().metadata_artwork_dir(), album.id);
        if (!enriched) {
            log::warn(kCoverBatchLogTarget, "batch cover fetch failed",
                      {{"album_id", album.id}, {"err", enriched.error().debug()}});
            continue;
        }
        // An enrichment may succeed without finding a cover; such an album is not counted.
        if (enriched->cover_path) ++covered;
    }
    return covered;
}

// What a walk holds between its steps: the profile's pool (its lease keeps the
// profile from closing under a step), the artists, and the counts so far.
struct ArtistPictureWalk::Run {
    // Held by reference, so the AppState must outlive the walk.
    const AppState& state;
    ArtistPictureStep step;
    // The lease with the id of the profile it belongs to; step() compares that id with the profile
    // active at the time.
    std::optional<std::pair<LeasedPool, std::int64_t>> active;
    std::vector<BatchItem> artists;
    // Also the mark that the walk may run: it is empty offline, after a failed start and after
    // finish().
    std::optional<BatchTask> task;
    std::uint64_t pictured = 0;
    std::uint64_t position = 0;
    std::optional<AppError> failure;
    const framework::AppHandle* app;
};

ArtistPictureWalk::ArtistPictureWalk(const AppState& state, const framework::AppHandle* app, ArtistPictureStep step)
    : run_(std::make_unique<Run>(Run{state, std::move(step), {}, {}, {}, 0, 0, {}, app})) {
    // Leaves both task and failure empty, so step() is false at once and finish() returns 0.
    if (offline::is_offline()) return;
    auto active = state.active_profile();
    if (!active) {
        run_->failure = std::move(active.error());
        return;
    }
    const std::int64_t now = clock::now_ms();
    auto artists = select_items(*active->first, kArtistsToRefreshSql, now);
    if (!artists) {
        run_->failure = AppError(std::move(artists.error()));
        return;
    }
    // The task is filled last, after the lease and the list, so that a present task means
    // everything step() reads is in place.
    run_->active.emplace(std::move(*active));
    run_->artists = std::move(*artists);
    run_->task.emplace(app, run_->artists.size());
}

// Defined here because unique_ptr needs the complete Run to delete it.
ArtistPictureWalk::~ArtistPictureWalk() = default;

bool ArtistPictureWalk::step() {
    Run& r = *run_;
    // The task is tested first: while it is present r.active is filled too, which the comparison
    // below relies on.
    if (!r.task || r.position == r.artists.size() || r.task->stopped()) return false;
    // The step finds the active profile itself: after a switch it would
    // enrich this profile's artist ids in another profile.
    if (auto now_active = r.state.active_profile_id(); !now_active || *now_active != r.active->second) {
        log::info(kCoverBatchLogTarget, "batch artist fetch stopped: the active profile changed");
        return false;
    }
    const BatchItem& artist = r.artists[r.position];
    const std::uint64_t total = r.artists.size();
    // Raised before the enrichment, so the events count from 1 and a failing artist is not tried
    // again by the next step.
    ++r.position;
    emit_progress(r.app, kArtistFetchProgressEvent, ArtistFetchProgress{r.position, total, artist.name});
    r.task->at(r.position, total, artist.name);
    auto enriched = r.step(artist.id);
    if (!enriched)
        log::warn(kCoverBatchLogTarget, "batch artist fetch failed",
                  {{"artist_id", artist.id}, {"err", enriched.error().debug()}});
    else if (*enriched)
        ++r.pictured;
    // True after a failed artist as well, so the driver keeps the pause after it too.
    return true;
}

tl::expected<std::uint64_t, AppError> ArtistPictureWalk::finish() {
    run_->task.reset();
    run_->active.reset();
    // Copied rather than moved, so a second finish() reports the same error.
    if (run_->failure) return tl::unexpected(*run_->failure);
    return run_->pictured;
}

tl::expected<std::uint64_t, AppError> batch_fetch_missing_artist_pictures(const AppState& state,
                                                                          const framework::AppHandle* app,
                                                                          const ArtistPictureStep& step) {
    ArtistPictureWalk walk(state, app, step);
    // Three artists mean four calls of step() and three pauses, 600 ms in all; the fourth call
    // returns false. An interrupted pause ends the walk, and the count so far is still returned.
    while (walk.step())
        if (!clock::pause_unless_stopping(kArtistFetchGap)) break;
    return walk.finish();
}

}  // namespace larkspin::metadata::cover_batch

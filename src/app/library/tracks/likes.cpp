/*
 * Flips a like inside one transaction: the write lock is taken first, the row's presence in
 * liked_track is read, the opposite is written, and the commit comes before the event, so windows
 * hear only of a state that is stored. A failure on the way returns before both commit and event.
 */
#include "app/library/tracks/likes.hpp"

#include <utility>

#include "app/player/liked_changed.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library {

namespace {

// `liked` is the state after the flip; `changed` tells whether a row was really written, and
// without it no event goes out.
struct LikeChange {
    bool liked = false;
    bool changed = false;
};

tl::expected<LikeChange, DatabaseError> flip_like(db::SqliteConnection& conn, std::int64_t track_id,
                                                  std::int64_t now) {
    auto found = conn.bound("SELECT 1 FROM liked_track WHERE track_id = ?", track_id);
    if (!found) return tl::unexpected(found.error());
    auto row = (*found)->step();
    if (!row) return tl::unexpected(row.error());
    const bool was_liked = *row;
    (*found)->reset();
    if (was_liked) {
        if (auto done = conn.execute("DELETE FROM liked_track WHERE track_id = ?", track_id); !done)
            return tl::unexpected(done.error());
        return LikeChange{false, conn.changes() > 0};
    }
    // OR IGNORE passes over a uniqueness conflict but not over a foreign key failure, so an
    // unknown track still ends in the error return.
    if (auto done = conn.execute("INSERT OR IGNORE INTO liked_track (track_id, liked_at) VALUES (?, ?)", track_id, now);
        !done)
        return tl::unexpected(done.error());
    const bool inserted = conn.changes() > 0;
    return LikeChange{inserted, inserted};
}

}  // namespace

tl::expected<bool, AppError> toggle_like_track(const AppState& state, const framework::AppHandle* app,
                                              std::int64_t track_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto tx = state::profile_setting_write_lock(**leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    auto change = flip_like(**tx, track_id, clock::now_ms());
    if (!change) return tl::unexpected(AppError(repository::database_error(std::move(change.error()))));
    if (auto done = tx->commit(); !done)
        return tl::unexpected(AppError(repository::database_error(std::move(done.error()))));
    if (change->changed && app) track::emit_liked_changed(*app, track_id, change->liked);
    return change->liked;
}

}  // namespace larkspin::library

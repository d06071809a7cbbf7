/*
 * Trashes the files of surplus tracks and deletes their rows in three phases. Every track is
 * looked up first, so a failed look-up ends the call with nothing changed. The trash thread then
 * handles candidates one at a time, taking the write lock, moving the file and removing the row
 * before it goes on to the next. Back on the calling thread, outcomes are matched to candidates by
 * index, turned into a report, and announced if anything was trashed.
 */
#include "app/library/duplicates/move_to_trash.hpp"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <system_error>

#include "app/library/duplicates/trash_one.hpp"
#include "app/library/libraries/playlist_touch.hpp"
#include "app/library/library_change.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/playback_state.hpp"
#include "core/db/row.hpp"
#include "core/db/write_lock.hpp"
#include "core/io/trash_thread.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::duplicates {

namespace {

constexpr std::string_view kTrashLogTarget = "larkspin::library::trash";
constexpr std::string_view kLookupTrack = "SELECT library_id, file_path FROM track WHERE id = ?";
constexpr std::string_view kDeleteTrashedTrack = "DELETE FROM track WHERE id = ?";

struct TrackLocation {
    std::int64_t library_id = 0;
    std::string file_path;
};
// Read by column name: a path stored as another type fails the look-up before any
// file is touched, instead of checking and trashing the file its bytes spell.
constexpr auto describe(wire::Tag<TrackLocation>) {
    return wire::record<TrackLocation>("TrackLocation", wire::field("library_id", &TrackLocation::library_id),
                                       wire::field("file_path", &TrackLocation::file_path));
}

// Keeps two cases apart: an error means the look-up itself failed, while an empty optional means
// that no row has this id. The id goes into the error text, as in "lookup track 42: ...".
tl::expected<std::optional<TrackLocation>, AppError> lookup_track(db::Pool& pool, std::int64_t id) {
    auto found = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<TrackLocation>, DatabaseError> {
            auto stmt = conn.bound(kLookupTrack, id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::nullopt;
            auto location = db::read_row<TrackLocation>(**stmt);
            if (!location) return tl::unexpected(location.error());
            return std::move(*location);
        });
    if (!found) return tl::unexpected(AppError::other(fmt::format("lookup track {}: {}", id, found.error().message)));
    return std::move(*found);
}

tl::expected<std::vector<TrashCandidate>, AppError> collect_candidates(db::Pool& pool,
                                                                       const std::vector<TrashGroup>& groups) {
    std::vector<TrashCandidate> candidates;
    for (const auto& group : groups) {
        auto kept = lookup_track(pool, group.keep_id);
        if (!kept) return tl::unexpected(std::move(kept.error()));
        // Stays empty when the kept track has no row. The candidates of the group are still
        // collected, and trash_one receives them without a kept path.
        std::optional<std::string> kept_path;
        if (*kept) kept_path = (*kept)->file_path;
        for (const auto id : group.trash_ids) {
            // A kept id that also appears in its own group's trash list is ignored, or the copy
            // meant to stay would be trashed: keep 7 with trash ids 7 and 9 yields only 9.
            if (id == group.keep_id) continue;
            auto found = lookup_track(pool, id);
            if (!found) return tl::unexpected(std::move(found.error()));
            // A track whose row is already gone is passed over and appears nowhere in the report,
            // neither as trashed nor as failed.
            if (!*found) continue;
            candidates.push_back(TrashCandidate{id, (*found)->library_id, (*found)->file_path, kept_path});
        }
    }
    return candidates;
}

// Removes one trashed file's row on `tx`, the transaction whose lock was taken
// before the file was moved; answers the playlists that held it.
tl::expected<std::vector<std::int64_t>, AppError> remove_trashed_row(db::Transaction tx, std::int64_t track_id) {
    // Runs on the same transaction as the DELETE, so the playlist changes and the row's removal
    // are committed together or not at all.
    auto touched = touch_playlists_of_deleted_tracks(*tx, kPlaylistsOfTrack, track_id);
    if (!touched) return tl::unexpected(std::move(touched.error()));
    if (auto done = tx->execute(kDeleteTrashedTrack, track_id); !done)
        return tl::unexpected(AppError(std::move(done.error())));
    // The playlist ids are handed back only once the commit has succeeded; a failed commit is
    // reported as a row that was kept.
    if (auto done = tx.commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    return std::move(*touched);
}

// What became of one candidate: why its file stayed, or the removal of its row.
struct TrashOutcome {
    // Look at this first: when it is set, no removal was tried and `removed` holds just an empty
    // list, which would otherwise read as success.
    std::optional<TrashRefusal> refusal;
    tl::expected<std::vector<std::int64_t>, AppError> removed;
};

// The row's write lock is taken once the checks have passed and before the file
// moves: while another program holds the database, the file stays where it is
// rather than going to the trash with its row left behind.
TrashOutcome drop_one(db::Pool& pool, const TrashCandidate& candidate, const audio::PlaybackState& playback) {
    // Declared outside the callback so that the lock outlives trash_one and is held from before
    // the file moves until the row's commit. If trash_one refuses after the lock was taken, the
    // transaction ends here without a commit.
    std::optional<db::Transaction> tx;
    auto refusal = trash_one(candidate, playback, [&]() -> std::optional<TrashRefusal> {
        auto locked = write_lock::begin_write(pool, "profile_setting");
        // A lock that can't be had becomes a refusal like those of the other checks, so it is
        // reported for this track and the remaining candidates still get their turn.
        if (!locked) return refusal::Failed{AppError(std::move(locked.error())).to_string()};
        tx.emplace(std::move(*locked));
        return std::nullopt;
    });
    if (refusal) return {std::move(refusal), {}};
    // Relies on trash_one having run the callback whenever it returns no refusal; otherwise tx
    // would be empty here.
    return {std::nullopt, remove_trashed_row(std::move(*tx), candidate.track_id)};
}

// The file work runs on the trash's own short-lived thread so that its renames
// and hashing never hold a runtime worker's place in line with shell calls.
tl::expected<std::vector<TrashOutcome>, AppError> run_trash_thread(db::Pool& pool,
                                                                   const std::vector<TrashCandidate>& candidates,
                                                                   const audio::PlaybackState& playback) {
    std::vector<TrashOutcome> outcomes;
    outcomes.reserve(candidates.size());
    // The lambda works on this function's locals by reference, so the thread's work must be over
    // before this call returns. Each candidate adds exactly one outcome, refused or not, which
    // keeps the two lists in step.
    auto ran = trash::run_on_trash_thread([&] {
        for (const auto& candidate : candidates) outcomes.push_back(drop_one(pool, candidate, playback));
    });
    if (!ran) return tl::unexpected(AppError::other(std::move(ran.error())));
    return outcomes;
}

}  // namespace

// The playback pointer must not be null, as it is dereferenced for the trash thread; holding it by
// value keeps the state alive for the whole call.
tl::expected<TrashResult, AppError> move_tracks_to_trash(const AppState& state, const framework::AppHandle* app,
                                                         std::shared_ptr<const audio::PlaybackState> playback,
                                                         const std::vector<TrashGroup>& groups) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto candidates = collect_candidates(**leased, groups);
    if (!candidates) return tl::unexpected(std::move(candidates.error()));
    TrashResult report;
    // Without candidates no thread is started and nothing is announced.
    if (candidates->empty()) return report;

    auto outcomes = run_trash_thread(**leased, *candidates, *playback);
    if (!outcomes) return tl::unexpected(std::move(outcomes.error()));

    // A set, so that a playlist which held several trashed tracks is announced once: removals that
    // touched 3, 5 and 5, 8 give 3, 5, 8.
    std::set<std::int64_t> touched;
    for (std::size_t i = 0; i < candidates->size(); ++i) {
        const auto& candidate = (*candidates)[i];
        auto& outcome = (*outcomes)[i];
        if (outcome.refusal) {
            log::warn(kTrashLogTarget, "a duplicate was not moved to the trash",
                      {{"track_id", candidate.track_id},
                       {"path", candidate.file_path},
                       {"reason", trash_refusal_log_text(*outcome.refusal)}});
            report.failed.push_back(TrashFailure{candidate.track_id, candidate.file_path, *outcome.refusal});
            continue;
        }
        auto& removed = outcome.removed;
        // The file is already in the trash at this point and only its row remains, so the track is
        // listed as a failure and not counted as trashed.
        if (!removed) {
            const TrashRefusal kept{refusal::RowKept{removed.error().to_string()}};
            log::warn(kTrashLogTarget, "a trashed duplicate kept its row",
                      {{"track_id", candidate.track_id}, {"reason", trash_refusal_log_text(kept)}});
            report.failed.push_back(TrashFailure{candidate.track_id, candidate.file_path, kept});
            continue;
        }
        report.trashed += 1;
        touched.insert(removed->begin(), removed->end());
    }
    // Of three candidates, one refused and one with its row kept, trashed is 1 and failed has two
    // entries, and the announcements still go out.
    if (report.trashed > 0) {
        refresh_smart_playlists(**leased, app);
        announce_playlists_changed(app, **leased, std::vector<std::int64_t>(touched.begin(), touched.end()));
        if (app != nullptr) app->emit(kLibraryRescannedEvent, "null");
    }
    return report;
}

}  // namespace larkspin::library::duplicates

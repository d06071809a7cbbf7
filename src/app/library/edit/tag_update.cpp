/*
 * Applies tag edits to audio files and brings the profile database into line, for one track or for
 * a batch. Both paths read the track's row, refuse network tracks, take the database write lock,
 * rewrite the file, read its new stamp and commit rows and stamp on the transaction that held the
 * lock. Smart playlists are refreshed and events emitted after the commits. The single edit can
 * also be tied to a file stamp that the caller read earlier through the stamp query here.
 */
#include "app/library/edit/tag_update.hpp"

#include <fmt/format.h>

#include "app/library/edit/db_sync.hpp"
#include "app/library/edit/edited_track_row.hpp"
#include "app/library/library_change.hpp"
#include "app/netlib/read_only_tracks.hpp"
#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/library/tracks/pause_for_rewrite.hpp"
#include "app/library/tracks/ratings.hpp"
#include "app/player/announce.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/scanner/extract/file_credits.hpp"
#include "core/tagio/open_for_rewrite.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::edit {

namespace {

constexpr std::string_view kTagEditLogTarget = "larkspin::library::edit";
// Shared by two batch failures, the lock not being granted and the commit failing, so both read
// alike in the error list.
constexpr std::string_view kDbSyncFailed = "db sync failed: ";

// Three outcomes stay apart: a database error, an empty optional when no row has the id, and the
// path. A path column without text comes back as an empty string, not as an unknown track.
tl::expected<std::optional<std::string>, DatabaseError> edit_file_path(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = conn.bound("SELECT file_path FROM track WHERE id = ? LIMIT 1", track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<std::string>{};
        return std::optional<std::string>((*stmt)->column_text(0).value_or(std::string()));
    });
}

// The row each tag edit reads before it changes the track; none for an unknown id.
tl::expected<std::optional<EditedTrackRow>, DatabaseError> edited_track(db::Pool& pool, std::int64_t track_id) {
    using Found = tl::expected<std::optional<EditedTrackRow>, DatabaseError>;
    return pool.with_connection([&](db::SqliteConnection& conn) -> Found {
        // The selected column names have to match the field names in EditedTrackRow's describe,
        // since the row is read by name.
        auto stmt = conn.bound("SELECT id, file_path, primary_artist, album_id FROM track WHERE id = ? LIMIT 1", track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::first_row<EditedTrackRow>(**stmt);
    });
}

// Returns the refusal, or nothing when the edit may go on. An edit without a year passes, and so
// does a year equal to kMaxTagYear; the first one refused is kMaxTagYear + 1.
std::optional<AppError> year_out_of_range(const TrackEdit& edit) {
    if (!edit.year || *edit.year <= kMaxTagYear) return std::nullopt;
    return AppError::other(fmt::format("year {} is out of range for a tag (0-{})", *edit.year, kMaxTagYear));
}

// Drops the reason for a failed read, so a file that can't be read gives no stamp instead of an
// error.
std::optional<std::string> read_stamp_or_none(const std::string& path) {
    auto stamp = tagio::file_stamp(path);
    return stamp ? std::optional<std::string>(std::move(*stamp)) : std::nullopt;
}

// File work runs as blocking tasks; one that throws did not complete, and the
// answer's stamp is then unknown.
std::optional<std::string> stamp_or_none(const std::string& path) {
    auto stamp = base::run_blocking_task([&] { return read_stamp_or_none(path); });
    // Two layers: the outer one tells whether the task completed, the inner one whether the file
    // gave a stamp. Both failures end as none.
    return stamp ? std::move(*stamp) : std::nullopt;
}

// Without an expected stamp the file isn't looked at and the check passes. With one, a stamp that
// can't be read is an error of its own, distinct from FileChangedOnDisk, which means the stamp was
// read and differs.
tl::expected<void, AppError> check_stamp(const std::string& path, const std::optional<std::string>& expected) {
    if (!expected) return {};
    auto stamp = tagio::file_stamp(path);
    if (!stamp) return tl::unexpected(AppError(std::move(stamp.error())));
    if (*stamp != *expected) return tl::unexpected(AppError(AppError::FileChangedOnDisk{}));
    return {};
}

// The rows of the edit as written and the file's new stamp, on the transaction
// that held the lock across the file write.
tl::expected<void, AppError> commit_edit(db::Pool& pool, db::Transaction tx, const TrackEdit& written,
                                         std::int64_t track_id, const update::FileStamp& stamp) {
    // The sync runs inside the commit helper so that rows and stamp land in one transaction. No
    // hints are passed, so the rows follow from the edit alone.
    return update::commit_with_stamp(pool, std::move(tx), &stamp, track_id, [&](db::SqliteConnection& conn) {
        return db_sync::sync_rows(conn, track_id, written);
    });
}

}  // namespace

// Returns the edit combined with the ids reported by the write. Callers sync this result rather
// than the edit they passed in, so that the rows match what the file now holds.
tl::expected<TrackEdit, std::string> write_track_edit(const std::string& path, const TrackEdit& edit) {
    auto written = scanner::extract::write_tags_keeping_mbids(path, field_map_of(edit));
    if (!written) return tl::unexpected(std::move(written.error()));
    return with_written_ids(edit, *written);
}

tl::expected<std::optional<std::string>, AppError> get_track_file_stamp(const AppState& state, std::int64_t track_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto path = edit_file_path(**leased, track_id);
    if (!path) return tl::unexpected(AppError(std::move(path.error())));
    if (!*path) return tl::unexpected(AppError::other(fmt::format("track {} not found", track_id)));
    // A network track is a success without a stamp, while an unknown id above is an error.
    if (netlib_uri::is_network_uri(**path)) return std::optional<std::string>{};
    auto stamp = base::run_blocking_task([&] { return read_stamp_or_none(**path); });
    if (!stamp) return tl::unexpected(AppError::other("file stamp join: " + stamp.error()));
    return std::move(*stamp);
}

// Steps run from the cheapest refusal to the costliest: year, row, network path and stamp are
// checked before playback is paused or the lock taken. The result is the file's stamp after the
// edit, which a caller can pass as file_stamp for the next one.
tl::expected<std::optional<std::string>, AppError> update_track_tags(const AppState& state,
                                                                     audio::AudioEngine* engine,
                                                                     const framework::AppHandle* app,
                                                                     std::int64_t track_id, const TrackEdit& edit,
                                                                     const std::optional<std::string>& file_stamp) {
    if (auto refused = year_out_of_range(edit)) return tl::unexpected(std::move(*refused));
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    db::Pool& pool = **leased;
    auto found = edited_track(pool, track_id);
    if (!found) return tl::unexpected(AppError(std::move(found.error())));
    if (!*found) return tl::unexpected(AppError::other(fmt::format("track {} not found", track_id)));
    const std::string path = std::move((*found)->file_path);
    if (auto refused = netlib::refuse_network_track(path); !refused) return tl::unexpected(std::move(refused.error()));
    // The outer result is the task's own failure, the inner one the verdict on the stamp; both
    // must be tested.
    auto prechecked = base::run_blocking_task([&] { return check_stamp(path, file_stamp); });
    if (!prechecked) return tl::unexpected(AppError::other("file stamp join: " + prechecked.error()));
    if (!*prechecked) return tl::unexpected(std::move(prechecked->error()));

    // Comes after the first stamp check, so an edit refused as stale doesn't interrupt playback,
    // and before the rewrite of the file.
    pause_if_loaded(engine, track_id, kTagEditLogTarget);
    // The lock before the file: an edit the database refuses leaves the file as
    // it was.
    auto tx = update::lock_for_file_write(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    // The second check covers the time the pause and the lock took; nothing
    // waits between it and the write.
    auto write = base::run_blocking_task([&]() -> tl::expected<TrackEdit, AppError> {
        if (auto checked = check_stamp(path, file_stamp); !checked) return tl::unexpected(std::move(checked.error()));
        auto edited = write_track_edit(path, edit);
        if (!edited) return tl::unexpected(AppError::other("tag write failed: " + edited.error()));
        return std::move(*edited);
    });
    if (!write) return tl::unexpected(AppError::other("tag write join: " + write.error()));
    auto& written = *write;
    if (!written) return tl::unexpected(std::move(written.error()));

    // Has to follow the write, which changes the file; a stamp taken earlier would describe the
    // old contents.
    auto stamp = update::read_file_stamp(path);
    if (!stamp) return tl::unexpected(std::move(stamp.error()));
    if (auto synced = commit_edit(pool, std::move(*tx), *written, track_id, *stamp); !synced)
        return tl::unexpected(std::move(synced.error()));
    // Runs once the commit has succeeded, so the playlists are worked out from the new rows.
    refresh_smart_playlists(pool, app);
    if (app) {
        app->emit(kTrackUpdatedEvent, std::to_string(track_id));
        app->emit(watcher::kLibraryRescannedEvent, "null");
        app->emit(player::kQueueChangedEvent, "null");
    }
    // The edit is already committed here, so a stamp that can't be read yields none and not an
    // error.
    return stamp_or_none(path);
}

// Each track has its own lock, write and commit, so one failure neither undoes nor stops the
// others. With ids 5, 6, 7 and 6 unknown, updated rises by two and errors holds 6 with "track not
// found". The call itself succeeds even when every track fails. No expected stamp is taken, and an
// id listed twice is edited and counted twice.
tl::expected<BatchTagUpdateResult, AppError> update_tracks_batch(const AppState& state, audio::AudioEngine* engine,
                                                                 const framework::AppHandle* app,
                                                                 const std::vector<std::int64_t>& track_ids,
                                                                 const TrackEdit& edit) {
    // The same edit goes to every track, so a bad year refuses the whole batch before any file is
    // touched.
    if (auto refused = year_out_of_range(edit)) return tl::unexpected(std::move(*refused));
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    db::Pool& pool = **leased;
    BatchTagUpdateResult result;
    pause_if_any_loaded(engine, track_ids, kTagEditLogTarget);

    // Handles a single track and returns its failure as text, which the loop stores beside the id.
    const auto one = [&](std::int64_t id) -> tl::expected<void, std::string> {
        auto found = edited_track(pool, id);
        if (!found) return tl::unexpected("track read failed: " + found.error().message);
        if (!*found) return tl::unexpected(std::string("track not found"));
        const std::string& path = (*found)->file_path;
        if (auto refused = netlib::refuse_network_track(path); !refused) return tl::unexpected(refused.error().to_string());
        // The sync's lock, taken before the file is touched: a track the
        // database refuses keeps its file as it was.
        auto tx = update::lock_for_file_write(pool);
        if (!tx) return tl::unexpected(std::string(kDbSyncFailed) + tx.error().to_string());
        auto write = base::run_blocking_task([&] { return write_track_edit(path, edit); });
        if (!write) return tl::unexpected("tag write join: " + write.error());
        auto& written = *write;
        if (!written) return tl::unexpected("tag write failed: " + written.error());
        auto stamp = update::read_file_stamp(path);
        if (!stamp) return tl::unexpected("rehash failed: " + stamp.error().to_string());
        // The transaction is handed over here, inside the per-track call, so the lock isn't
        // carried from one track to the next.
        if (auto synced = commit_edit(pool, std::move(*tx), *written, id, *stamp); !synced)
            return tl::unexpected(std::string(kDbSyncFailed) + synced.error().to_string());
        return {};
    };
    for (const std::int64_t id : track_ids) {
        if (auto done = one(id); !done) {
            result.errors.emplace_back(id, std::move(done.error()));
            continue;
        }
        ++result.updated;
        // Sent per track right after its commit, whereas the library and queue events wait for the
        // end of the batch.
        if (app) app->emit(kTrackUpdatedEvent, std::to_string(id));
    }
    // One refresh covers the whole batch, and is skipped when no track changed. The two events
    // below go out regardless.
    if (result.updated > 0) refresh_smart_playlists(pool, app);
    if (app) {
        app->emit(watcher::kLibraryRescannedEvent, "null");
        app->emit(player::kQueueChangedEvent, "null");
    }
    return result;
}

}  // namespace larkspin::library::edit

/*
 * Puts the old tag values back into the files of one batch and brings the journal and the library
 * rows in line. undo_batch holds the writing guard for the whole run, loads the files still open
 * and sends them through undo_all, where undo_one decides file by file; undo_finish then settles
 * the batch and sends the end events. UndoRun carries the outcome between these steps. For each
 * file the order matters: check the hash, take the write lock, write the file, mark the journal,
 * commit, then update the track's rows.
 */
#include "app/library/tag_workshop/undo.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/library/edit/db_sync.hpp"
#include "app/library/edit/track_edit.hpp"
#include "app/library/library_change.hpp"
#include "app/library/tag_workshop/engine_context.hpp"
#include "app/library/tag_workshop/file_steps.hpp"
#include "app/library/tag_workshop/file_walk.hpp"
#include "app/library/tag_workshop/journal.hpp"
#include "app/library/tag_workshop/restore_edit.hpp"
#include "app/library/tag_workshop/workshop_events.hpp"
#include "app/library/tag_workshop/writing_guard.hpp"
#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/library/tracks/ratings.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/tag_edit_writer.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::tag_workshop {

namespace {

using journal::JournalStatus;
using journal::JournalFile;

// The state of one run. `task` stays empty without an app handle, and the walk then gets a null
// pointer. `profile_lost` is kept apart from `outcome.cancelled` because it alone makes
// undo_finish skip the settle.
struct UndoRun {
    audio::AudioEngine* engine;
    const framework::AppHandle* app;
    engine::EngineContext context;
    std::int64_t batch_id;
    std::optional<TaskHandle> task;
    WorkshopUndoResult outcome;
    bool profile_lost = false;
};

void undo_refuse(UndoRun& run, const JournalFile& file, std::string reason) {
    run.outcome.refused.push_back({file.track_id, file.file_path, std::move(reason)});
}

// The files an undo goes through: those whose new values may still be in them.
tl::expected<std::vector<JournalFile>, AppError> undo_files_to_restore(const ProfileRepo& repo, std::int64_t batch_id) {
    auto conn = repo.pool().acquire();
    if (!conn) return tl::unexpected(AppError(std::move(conn.error())));
    auto files = journal::load_batch_files(**conn, batch_id);
    if (!files) return tl::unexpected(AppError(std::move(files.error())));
    std::vector<JournalFile> kept;
    // Failed and Undone files drop out, so undoing a batch again goes on with just what is still
    // open.
    for (auto& file : *files)
        if (file.status == JournalStatus::Pending || file.status == JournalStatus::Written) kept.push_back(std::move(file));
    return kept;
}

// The track's rows after its file was restored, committed with the file's new
// stamp; false when they could not be brought in line, and then the track keeps
// its old stamp, so that a rescan reads the file again.
bool undo_sync_rows(db::Pool& pool, const JournalFile& file) {
    // Needs a `track_id` that holds a value; undo_one calls this only after undo_row_matches
    // answered true, which implies one.
    const std::int64_t track_id = *file.track_id;
    const auto edit = library::edit::probe_tag_target(journalled_old_values(file), file.file_path);
    auto values = read_file_values(file.file_path);
    const auto hints = read_album_artist_context(file.file_path, values ? *values : tagio::FieldMap{});
    using library::update::FileStamp;
    // The stamp is read after the restore, so it describes the restored file. If it cannot be
    // read, and_then skips the database step and the function answers false.
    auto synced = library::update::read_file_stamp(file.file_path).and_then([&](const FileStamp& stamp) {
        return with_busy_retry(
            [&] { return library::db_sync::apply_edit_with_hints(pool, track_id, edit, hints, &stamp); });
    });
    if (synced) return true;
    log::warn(kLogTarget, "tag workshop database update failed",
              {{"track_id", track_id}, {"err", synced.error().to_string()}});
    return false;
}

// Whether the library's row of the track still stands for this very file.
tl::expected<bool, DatabaseError> undo_row_matches(db::Pool& pool, const JournalFile& file) {
    if (!file.track_id) return false;
    auto path = local_file_path(pool, *file.track_id);
    if (!path) return tl::unexpected(std::move(path.error()));
    // A track that has no usable path, or now has another one, gives false and not an error: the
    // file can still be restored, but no rows are synced for it.
    return *path && **path == file.file_path;
}

// Restores one file or records why it was refused. Go lets the walk move on to the next file; Stop
// follows a failure of the row lookup, the lock or the journal mark, and `cancelled` is set with
// it.
FileNext undo_one(UndoRun& run, const JournalFile& file, const ProfileRepo& repo) {
    if (file.status != JournalStatus::Written || !file.hash_after) {
        undo_refuse(run, file, std::string(kInterrupted));
        return FileNext::Go;
    }
    auto hash = file_hash(file.file_path);
    if (!hash) {
        undo_refuse(run, file, std::string(kMissing));
        return FileNext::Go;
    }
    // A different hash means the file is no longer as the batch left it, and restoring the old
    // values could overwrite a later edit.
    if (*hash != *file.hash_after) {
        undo_refuse(run, file, std::string(kChangedSince));
        return FileNext::Go;
    }
    db::Pool& pool = repo.pool();
    auto row_match = undo_row_matches(pool, file);
    if (!row_match) {
        undo_refuse(run, file, database_reason(AppError(std::move(row_match.error()))));
        run.outcome.cancelled = true;
        return FileNext::Stop;
    }

    // Without a matching row, none is passed in place of the track id, since that id may now stand
    // for another file.
    pause_if_playing(run.engine, *row_match ? file.track_id : std::nullopt);
    // The journal's lock, taken before the file is touched: a database that
    // stays locked leaves the file holding the batch's values, as the journal
    // says it does.
    auto tx = with_busy_retry([&] { return library::update::lock_for_file_write(pool); });
    if (!tx) {
        undo_refuse(run, file, database_reason(tx.error()));
        run.outcome.cancelled = true;
        return FileNext::Stop;
    }
    const auto restore = build_restore_edit(file);
    // A write task that throws did not complete: the file is refused like a failed write.
    auto write = base::run_blocking_task([&] {
        return scanner::extract::write_tag_edit(file.file_path, tagio::TagEdit(library::edit::fields_edit_of(restore)));
    });
    // Folds two layers into one: a task that threw becomes the same kind of error text as a failed
    // write, so the test below covers both.
    auto written = write ? std::move(*write)
                         : decltype(write)::value_type(tl::unexpected(std::string(kTagWriteJoin) + write.error()));
    if (!written) {
        // Returning here drops `tx` uncommitted and before mark_undone, so the journal still lists
        // the file as Written.
        undo_refuse(run, file, std::string(kTagWriteFailed) + written.error());
        return FileNext::Go;
    }
    auto marked = journal::mark_undone(**tx, file.id).and_then([&] { return tx->commit(); });
    // The lock ends here (rolled back unless committed), before the rows' own transaction.
    (void)std::move(*tx).into_connection();
    // The file holds its old values now, whatever the journal says.
    ++run.outcome.restored;
    if (!marked) {
        undo_refuse(run, file, database_reason(AppError(std::move(marked.error()))));
        run.outcome.cancelled = true;
        return FileNext::Stop;
    }
    if (!*row_match) return FileNext::Go;

    // A file can be counted as restored and also listed as refused: its tags are back and only the
    // library rows are behind. The event goes out in either case.
    if (!undo_sync_rows(pool, file)) undo_refuse(run, file, std::string(kDatabaseStale));
    if (run.app) run.app->emit(library::kTrackUpdatedEvent, std::to_string(*file.track_id));
    return FileNext::Go;
}

void undo_all(UndoRun& run, const std::vector<JournalFile>& files) {
    const auto end = walk_files(run.context, run.task ? &*run.task : nullptr, files,
                                [&run](const JournalFile& file, const ProfileRepo& repo) {
                                    return undo_one(run, file, repo);
                                });
    if (end == WalkEnd::Cancelled || end == WalkEnd::ProfileLost) run.outcome.cancelled = true;
    run.profile_lost = end == WalkEnd::ProfileLost;
}

void undo_finish(UndoRun& run, std::uint64_t total) {
    if (run.task) run.task->set_progress(total, total);
    run.task.reset();
    if (!run.profile_lost) {
        // Settling answers true only when no file stays Written or Pending: if one of three files
        // was refused as changed, it keeps its Written status, the batch stays open and `done` is
        // false. When the settle fails, `done` keeps its default.
        auto settled = engine::write_on_profile(run.context, [&](db::SqliteConnection& conn) {
            return journal::settle_undo(conn, run.batch_id, clock::now_ms());
        });
        if (settled)
            run.outcome.done = *settled;
        else
            log::warn(kLogTarget, "tag workshop could not settle the undo",
                      {{"batch_id", run.batch_id}, {"err", settled.error().to_string()}});
    }
    if (run.outcome.restored > 0) {
        if (auto repo = engine::profile_repo(run.context)) library::refresh_smart_playlists(repo->pool(), run.app);
    }
    emit_workshop_end_events(run.app);
}

}  // namespace

tl::expected<WorkshopUndoResult, AppError> undo_batch(const AppState& state, audio::AudioEngine* engine,
                                               const framework::AppHandle* app, std::int64_t profile_id,
                                               std::int64_t batch_id) {
    auto guard = WritingGuard::acquire();
    if (!guard) return tl::unexpected(std::move(guard.error()));
    std::vector<JournalFile> files;
    {
        // This repo lives only for the loading; during the walk undo_one is handed the repo to use
        // with each file.
        auto repo = profile_repo(state, profile_id);
        if (!repo) return tl::unexpected(std::move(repo.error()));
        auto kept = undo_files_to_restore(*repo, batch_id);
        if (!kept) return tl::unexpected(std::move(kept.error()));
        files = std::move(*kept);
    }
    UndoRun run{engine, app, {&state, profile_id}, batch_id, std::nullopt};
    if (app) run.task = tasks::start_if_managed(*app, TaskKind::TagWorkshop, files.size());
    undo_all(run, files);
    undo_finish(run, files.size());
    return std::move(run.outcome);
}

}  // namespace larkspin::tag_workshop

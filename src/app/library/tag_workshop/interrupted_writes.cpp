/*
 * Works through the batches that still have Pending files, one file at a time: the current values
 * are read, compared with the journalled fields, and the row is marked Written or Failed or left
 * as it is. A `SettleRun` goes through the steps, carrying the pool and the counts that become the
 * result. A file that cannot be judged or marked is counted as left, and the walk goes on. Each
 * batch is closed only after its files, because its ending depends on the statuses they were
 * given.
 */
#include "app/library/tag_workshop/interrupted_writes.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "app/library/edit/db_sync.hpp"
#include "app/library/edit/track_edit.hpp"
#include "app/library/library_change.hpp"
#include "app/library/tag_workshop/engine_context.hpp"
#include "app/library/tag_workshop/file_steps.hpp"
#include "app/library/tag_workshop/workshop_events.hpp"
#include "app/library/tag_workshop/writing_guard.hpp"
#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/library/tracks/ratings.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::tag_workshop {

namespace {

using journal::FileStatus;
using journal::JournalFile;
using tagio::FieldMap;

// The error a Failed row keeps: the apply stopped before its write reached the file.
constexpr std::string_view kWriteNeverReachedFile = "interrupted before the file was written";

// Shared by the settle steps of one call. `pool` refers into the caller's ProfileRepo, so a run
// must not outlive that lease; `app` may be null.
struct SettleRun {
    const framework::AppHandle* app;
    db::Pool& pool;
    InterruptedSettle result;
};

// An absent field is normalised from "", so a missing tag and an empty one compare as equal.
std::string settle_held_value(const FieldMap& values, tagio::TagField field) {
    const auto it = values.find(field);
    return tag_value::normalize(field, it == values.end() ? std::string_view{} : std::string_view(it->second));
}

// The fields as the batch planned to leave them.
FieldMap settle_new_values(const JournalFile& file) {
    FieldMap values;
    for (const auto& field : file.fields) values[field.field] = field.new_value;
    return values;
}

// The file's values before the write: what it holds now, with each journalled
// field back at its old value. Absent fields are left out, as the reader does.
FieldMap settle_values_before(const JournalFile& file, FieldMap now) {
    // If the file holds artist "New" and the journal has "Old" as the old value, the result says
    // "Old"; with no old value the artist is erased. `now` is the function's own copy, and fields
    // the batch did not touch keep what the file holds.
    for (const auto& field : file.fields) {
        if (field.old && !field.old->empty())
            now[field.field] = *field.old;
        else
            now.erase(field.field);
    }
    return now;
}

// Changes no row: it only counts the file and logs the reason. Callers return right after it, so a
// file is counted once.
void settle_log_left(SettleRun& run, const JournalFile& file, std::string_view why) {
    ++run.result.left;
    log::warn(kLogTarget, "tag workshop left an interrupted write pending",
              {{"file_id", file.id}, {"path", file.file_path}, {"reason", why}});
}

void settle_log_settled(const JournalFile& file, FileStatus status) {
    log::info(kLogTarget, "tag workshop settled an interrupted write",
              {{"file_id", file.id}, {"path", file.file_path}, {"status", journal::file_status_text(status)}});
}

// The track's rows brought in line with the new values, as the apply does after
// its write; only while the row still stands for this very file.
void settle_sync_rows(SettleRun& run, const JournalFile& file, const FieldMap& now) {
    if (!file.track_id) return;
    auto path = local_file_path(run.pool, *file.track_id);
    if (!path) {
        log::warn(kLogTarget, "tag workshop database update failed",
                  {{"track_id", *file.track_id}, {"err", path.error().message}});
        return;
    }
    // The paths are compared as exact text. If the track has no local file now, or a different
    // one, its library rows are left alone, while the journal row has already been marked Written
    // and stays so.
    if (!*path || **path != file.file_path) return;
    const std::int64_t track_id = *file.track_id;
    const auto edit = library::edit::database_edit_from_fields(settle_new_values(file), file.file_path);
    // The hints need the artist from before the write, but the file already holds the new one, so
    // the old values are rebuilt from the journal instead of being read.
    const auto hints = read_album_artist_context(file.file_path, settle_values_before(file, now));
    // The edit runs only if the hash refresh succeeded. Each has its own busy retry, so a busy
    // database during the edit does not repeat the refresh. A failure of either is logged and
    // leaves the journal row Written.
    auto synced =
        with_busy_retry([&] { return library::update::refresh_file_hash(run.pool, file.file_path, track_id); })
            .and_then([&] {
                return with_busy_retry(
                    [&] { return library::db_sync::apply_edit_with_hints(run.pool, track_id, edit, hints); });
            });
    if (!synced) {
        log::warn(kLogTarget, "tag workshop database update failed",
                  {{"track_id", track_id}, {"err", synced.error().to_string()}});
        return;
    }
    if (run.app) run.app->emit(library::kTrackUpdatedEvent, std::to_string(track_id));
}

// The hash comes first because a Written row must carry it; if the file cannot be hashed, the row
// stays Pending. The library rows follow only once the mark has succeeded, so they are never
// changed for a file the journal still calls Pending.
void settle_as_written(SettleRun& run, const JournalFile& file, const FieldMap& now) {
    auto hash = file_hash(file.file_path);
    if (!hash) return settle_log_left(run, file, hash.error().display());
    auto marked = engine::write_on_pool(
        run.pool, [&](db::SqliteConnection& conn) { return journal::mark_written(conn, file.id, *hash); });
    if (!marked) return settle_log_left(run, file, marked.error().to_string());
    ++run.result.written;
    settle_log_settled(file, FileStatus::Written);
    settle_sync_rows(run, file, now);
}

// Touches the journal alone: the file still holds its old values, so no library update follows.
void settle_as_failed(SettleRun& run, const JournalFile& file) {
    auto marked = engine::write_on_pool(run.pool, [&](db::SqliteConnection& conn) {
        return journal::mark_failed(conn, file.id, kWriteNeverReachedFile);
    });
    if (!marked) return settle_log_left(run, file, marked.error().to_string());
    ++run.result.failed;
    settle_log_settled(file, FileStatus::Failed);
}

void settle_file(SettleRun& run, const JournalFile& file) {
    auto now = read_file_values(file.file_path);
    if (!now) return settle_log_left(run, file, now.error());
    switch (judge_interrupted_file(file, *now)) {
    case InterruptedFile::WhollyNew:
        settle_as_written(run, file, *now);
        break;
    case InterruptedFile::WhollyOld:
        settle_as_failed(run, file);
        break;
    case InterruptedFile::Neither:
        settle_log_left(run, file, "the file holds neither the old nor the new values");
        break;
    }
}

// What the batch's own run would have done at its end, now that its files are
// settled: nothing while a file is Written or Pending.
void settle_batch_end(SettleRun& run, std::int64_t batch_id, bool has_undone) {
    // `has_undone` picks the ending: a batch with undone files is stamped and kept, any other is
    // deleted. For example, two Pending files that both end as Failed leave nothing live and
    // nothing undone, so the batch goes. The returned flag is not used, since a batch that still
    // has live files is no error.
    auto settled = engine::write_on_pool(run.pool, [&](db::SqliteConnection& conn) {
        return has_undone ? journal::settle_undo(conn, batch_id, clock::now_ms())
                          : journal::settle_batch(conn, batch_id);
    });
    if (!settled)
        log::warn(kLogTarget, "tag workshop could not settle the batch",
                  {{"batch_id", batch_id}, {"err", settled.error().to_string()}});
}

void settle_batch_files(SettleRun& run, std::int64_t batch_id) {
    auto files =
        run.pool.with_connection([&](db::SqliteConnection& conn) { return journal::load_batch_files(conn, batch_id); });
    if (!files) {
        log::warn(kLogTarget, "tag workshop could not read an interrupted batch",
                  {{"batch_id", batch_id}, {"err", files.error().message}});
        return;
    }
    // Gathered from all files of the batch, not just the Pending ones, using the statuses as
    // loaded. Settling makes a row Written or Failed but never Undone, so the flag still holds
    // when the batch is closed.
    bool has_undone = false;
    for (const auto& file : *files) {
        has_undone = has_undone || file.status == FileStatus::Undone;
        if (file.status == FileStatus::Pending) settle_file(run, file);
    }
    settle_batch_end(run, batch_id, has_undone);
}

}  // namespace

// Take title "A" to "B" and artist none to "X". A file holding "B" and "X" is WhollyNew, one
// holding "A" and no artist is WhollyOld, and one holding "B" and no artist is Neither. Only the
// held value is normalised here, so the journalled values must have been stored in normalised
// form.
InterruptedFile judge_interrupted_file(const JournalFile& file, const FieldMap& values) {
    if (file.fields.empty()) return InterruptedFile::Neither;
    bool all_new = true;
    bool all_old = true;
    for (const auto& field : file.fields) {
        const std::string held = settle_held_value(values, field.field);
        all_new = all_new && held == field.new_value;
        all_old = all_old && held == field.old.value_or("");
    }
    // New is tested before old: if every field's old and new value are the same, both flags are
    // true and the file counts as written.
    if (all_new) return InterruptedFile::WhollyNew;
    if (all_old) return InterruptedFile::WhollyOld;
    return InterruptedFile::Neither;
}

InterruptedSettle settle_interrupted_writes(const AppState& state, std::int64_t profile_id,
                                            const framework::AppHandle* app) {
    auto repo = profile_repo(state, profile_id);
    // An inactive profile gives the same empty result as a journal with nothing pending; `skipped`
    // stays false in both cases.
    if (!repo) return {};
    auto batches = repo->pool().with_connection(
        [](db::SqliteConnection& conn) { return journal::batches_with_pending_files(conn); });
    if (!batches) {
        log::warn(kLogTarget, "tag workshop could not look for interrupted writes",
                  {{"profile_id", profile_id}, {"err", batches.error().message}});
        return {};
    }
    if (batches->empty()) return {};
    // The batch list was read before the flag was taken, so another run may have changed those
    // batches since. That does no harm, because `settle_batch_files` loads the statuses again
    // under the guard and passes over files that are no longer Pending.
    auto guard = WritingGuard::acquire();
    if (!guard) {
        log::info(kLogTarget, "tag workshop interrupted writes left for later: a batch is being written",
                  {{"profile_id", profile_id}});
        return {.skipped = true};
    }

    SettleRun run{app, repo->pool(), {}};
    for (const std::int64_t batch_id : *batches) settle_batch_files(run, batch_id);
    log::info(kLogTarget, "tag workshop settled interrupted writes",
              {{"profile_id", profile_id},
               {"written", run.result.written},
               {"failed", run.result.failed},
               {"left_pending", run.result.left}});
    // Only a confirmed write can have changed library rows, so smart playlists are refreshed for
    // those alone. The end events also go out for Failed rows, since these change the journal too.
    // Both happen while the guard is still held.
    if (run.result.written > 0) library::refresh_smart_playlists(run.pool, app);
    if (run.result.written + run.result.failed > 0) emit_workshop_end_events(app);
    return run.result;
}

}  // namespace larkspin::tag_workshop

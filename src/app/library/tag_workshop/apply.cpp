/*
 * Carries one ApplyRun through a whole batch of tag writes. apply_batch takes the writing guard,
 * checks the profile and creates the journal batch, then apply_all hands each change to apply_one
 * and apply_finish closes the batch. The helpers share the run's outcome, its release and the
 * albums collected for it. A file's trouble is recorded in the outcome and the walk goes on, while
 * a database that fails before or around a write stops it. The write lock is held from just before
 * a file is touched until its journal row is settled, and the library's rows follow in a
 * transaction of their own.
 */
#include "app/library/tag_workshop/apply.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/library/edit/db_sync.hpp"
#include "app/library/edit/track_edit.hpp"
#include "app/library/library_change.hpp"
#include "app/library/tag_workshop/engine_context.hpp"
#include "app/library/tag_workshop/file_steps.hpp"
#include "app/library/tag_workshop/file_walk.hpp"
#include "app/library/tag_workshop/journal.hpp"
#include "app/library/tag_workshop/album_reopen.hpp"
#include "app/enrichment/release_cover.hpp"
#include "app/library/tag_workshop/workshop_events.hpp"
#include "app/library/tag_workshop/writing_guard.hpp"
#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/library/tracks/ratings.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_credits.hpp"
#include "core/scanner/extract/tag_edit_writer.hpp"
#include "core/tagio/workshop_plan.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::tag_workshop {

namespace {

using tagio::FieldMap;
using tagio::TagField;

constexpr std::string_view kTrackAlbum = "SELECT album_id FROM track WHERE id = ?";

// What one run keeps between its files.
struct ApplyRun {
    // The references point at apply_batch's arguments, so a run must not outlive that call.
    const AppState& state;
    audio::AudioEngine* engine;
    const framework::AppHandle* app;
    const ApplyRequest& request;
    const ApplyStepHook& after_step;
    engine::EngineContext context;
    std::optional<std::string> release;  // normalised; none when absent or blank
    // None without an app handle, or when no managed task could be started; its users test for it
    // first.
    std::optional<TaskHandle> task;
    // Stays 0 until the journal batch exists, which is before the first file is walked.
    std::int64_t batch_id = 0;
    WorkshopApplyResult outcome;
    // One entry is pushed per matching track, so an album repeats here until apply_finish removes
    // the duplicates.
    std::vector<std::int64_t> album_ids;  // albums now carrying the batch's release
    // Set by apply_all; apply_finish then skips the steps that need the profile's database.
    bool profile_lost = false;
};

// Calling an empty std::function throws, so the hook is tested before each use.
void apply_reached(const ApplyRun& run, ApplyStep step) {
    if (run.after_step) run.after_step(step);
}

// Trims and lowercases, so " AB-1 " becomes "ab-1" and a text of blanks becomes none. A release
// held by the run is therefore never empty.
std::optional<std::string> apply_normalised_release(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string release = base::to_lower_ascii(base::trim(*text));
    if (release.empty()) return std::nullopt;
    return release;
}

// Only records the problem. The caller decides whether the walk goes on, and a track reported here
// can also stand in outcome.done when its file was written but a later step failed.
void apply_problem(ApplyRun& run, std::int64_t track_id, std::string path, std::string reason) {
    run.outcome.problems.push_back({track_id, std::move(path), std::move(reason)});
}

// The journal, written through the run's retries.
tl::expected<std::int64_t, AppError> apply_journal_file(db::Pool& pool, std::int64_t batch_id,
                                                        std::int64_t track_id, const std::string& path,
                                                        const std::vector<tagio::TagFieldChange>& plan,
                                                        const std::vector<std::string>& album_artists) {
    // Each planned field is stored with its value before and after the write. The album artists go
    // along as a list of separate values, whether or not the plan changes that field.
    std::vector<journal::JournalFieldWrite> fields;
    fields.reserve(plan.size());
    for (const auto& change : plan) fields.push_back({change.field, change.before, change.after});
    const journal::OldValues old_values = {{TagField::AlbumArtist, album_artists}};
    // The step may run more than once while the database is busy, so the lambda reads its captures
    // and moves nothing out of them.
    return engine::write_on_pool(pool, [&](db::SqliteConnection& conn) {
        return journal::add_file(conn, batch_id, track_id, path, fields, old_values);
    });
}

// The written file's stamp, which its rows take when they are synced, or none
// when it cannot be read.
std::optional<library::update::FileStamp> apply_stamp_after_write(const std::string& path, std::int64_t track_id) {
    // A failure is only logged, because the new tags are already in the file and the caller still
    // has to confirm and sync it.
    auto stamp = library::update::read_file_stamp(path);
    if (stamp) return std::move(*stamp);
    log::warn(kLogTarget, "tag workshop re-hash failed", {{"track_id", track_id}, {"err", stamp.error().to_string()}});
    return std::nullopt;
}

// The content hash the undo will compare against: the whole file as the write
// left it, read from the file again when its stamp could not be had.
std::optional<std::string> apply_hash_after_write(const std::string& path,
                                                  const std::optional<library::update::FileStamp>& stamp) {
    // The stamp already carries the hash, which spares a second read of the file. None is returned
    // only when both reads failed, and the write then stays unconfirmed.
    if (stamp) return stamp->hash;
    auto hash = file_hash(path);
    if (!hash) return std::nullopt;
    return std::move(*hash);
}

// The library's rows of the track after its file was written, committed with
// the file's stamp; false when they could not be brought in line, and then the
// track keeps its old stamp, so that a rescan reads the file again.
bool apply_sync_rows(db::Pool& pool, std::int64_t track_id, const std::string& path, const FieldMap& edits,
                     const FieldMap& current, const std::optional<library::update::FileStamp>& stamp) {
    const auto edit = library::edit::probe_tag_target(edits, path);
    // The hints mix two moments: the artist texts come from `current`, read before the write,
    // while the album artist name is read from the file as it is now.
    const auto hints = read_album_artist_context(path, current);
    auto synced = with_busy_retry([&] {
        return library::db_sync::apply_edit_with_hints(pool, track_id, edit, hints, stamp ? &*stamp : nullptr);
    });
    if (synced) return true;
    log::warn(kLogTarget, "tag workshop database update failed",
              {{"track_id", track_id}, {"err", synced.error().to_string()}});
    return false;
}

// A failed read counts as no album.
std::optional<std::int64_t> apply_track_album(db::Pool& pool, std::int64_t track_id) {
    auto conn = pool.acquire();
    if (!conn) return std::nullopt;
    auto stmt = (*conn)->bound(kTrackAlbum, track_id);
    if (!stmt) return std::nullopt;
    auto row = (*stmt)->step();
    // A track row that is gone and a NULL album_id also give none.
    if (!row || !*row || (*stmt)->column_is_null(0)) return std::nullopt;
    return (*stmt)->column_int64(0);
}

// Collects the track's album when the file now carries the batch's release.
void apply_collect_album(ApplyRun& run, db::Pool& pool, std::int64_t track_id, const FieldMap& edits,
                         const FieldMap& current) {
    if (!run.release) return;
    const auto planned = edits.find(TagField::MbReleaseId);
    // `current` was read before the write, so a planned value takes precedence over it. With
    // release "b", a file that held "a" and was given "b" counts, and so does one that held "b"
    // and had no planned change to the field. A field planned as empty never matches.
    const auto held = current.find(TagField::MbReleaseId);
    const std::string* file_release =
        planned != edits.end() ? &planned->second : held != current.end() ? &held->second : nullptr;
    if (!file_release || *file_release != *run.release) return;
    if (const auto album = apply_track_album(pool, track_id)) run.album_ids.push_back(*album);
}

// A file left unwritten: its journal row is marked failed with `message`, on
// `held` when the write lock is held there (and committed), else through the
// run's retries; a mark that fails stops the run, as the row stays pending.
FileNext apply_refused(ApplyRun& run, db::Pool& pool, std::int64_t track_id, const std::string& path,
                       std::int64_t file_id, std::string message, db::Transaction* held) {
    // With the lock held, the mark must go through that same connection, since a second one would
    // find the database locked by the first. The commit then releases the lock for the files that
    // follow.
    auto recorded = held ? journal::mark_failed(**held, file_id, message)
                               .and_then([&] { return held->commit(); })
                               .map_error([](DatabaseError error) { return AppError(std::move(error)); })
                         : engine::write_on_pool(pool, [&](db::SqliteConnection& conn) {
                               return journal::mark_failed(conn, file_id, message);
                           });
    // `message` is moved only here, after both branches, whose lambdas read it by reference, have
    // run.
    apply_problem(run, track_id, path, std::move(message));
    if (recorded) return FileNext::Go;
    log::warn(kLogTarget, "tag workshop could not record a refused write",
              {{"file_id", file_id}, {"err", recorded.error().to_string()}});
    run.outcome.cancelled = true;
    return FileNext::Stop;
}

// Takes one change from path lookup to synced rows. Go means the next file may be tried, even if
// this one was refused; Stop is returned with outcome.cancelled set, when the database could not
// be read or journalled. The checks ahead of the journal entry leave neither a row nor a changed
// file behind.
FileNext apply_one(ApplyRun& run, const TrackWrite& change, const ProfileRepo& repo) {
    db::Pool& pool = repo.pool();
    const std::int64_t track_id = change.track_id;
    auto found = local_file_path(pool, track_id);
    if (!found) {
        apply_problem(run, track_id, "", database_reason(AppError(std::move(found.error()))));
        run.outcome.cancelled = true;
        return FileNext::Stop;
    }
    // No path means that the track is unknown, is marked unavailable or lives at a network
    // address.
    if (!*found) {
        apply_problem(run, track_id, "", std::string(kMissing));
        return FileNext::Go;
    }
    const std::string path = std::move(**found);
    // Values are checked before the file is opened, so an invalid request costs no read and no
    // journal row.
    if (tagio::first_invalid_value(change.values)) {
        apply_problem(run, track_id, path, std::string(kInvalid));
        return FileNext::Go;
    }
    // Read afresh, because the plan compares the file as it is now with what the change expected.
    auto current = read_file_values(path);
    if (!current) {
        apply_problem(run, track_id, path, std::move(current.error()));
        return FileNext::Go;
    }
    const auto credits = scanner::extract::artist_credits_of_file(path);
    // A file whose credits cannot be read gets no plan either, and is reported in the same way as
    // one that no longer holds the expected values.
    const auto plan =
        credits ? plan_file_write(*current, change.values, change.expected, credits->album_artist) : std::nullopt;
    if (!plan) {
        apply_problem(run, track_id, path, std::string(kChangedSince));
        return FileNext::Go;
    }
    // Nothing to change counts as done but not as written, and no journal row is made for it.
    if (plan->empty()) {
        ++run.outcome.unchanged;
        run.outcome.done.push_back(track_id);
        return FileNext::Go;
    }

    FieldMap edits;
    // Holds the planned fields only, so a field missing from `edits` was left as the file had it.
    for (const auto& change_of_field : *plan) edits[change_of_field.field] = change_of_field.after;
    // The row has to exist before the write: a process that dies in between leaves a pending entry
    // with the old values.
    auto file_id = apply_journal_file(pool, run.batch_id, track_id, path, *plan, credits->album_artist_values);
    if (!file_id) {
        apply_problem(run, track_id, path, database_reason(file_id.error()));
        run.outcome.cancelled = true;
        return FileNext::Stop;
    }
    apply_reached(run, ApplyStep::Journalled);

    // Comes before the lock, so that the settling sleep after a pause does not keep other database
    // writers waiting.
    pause_if_playing(run.engine, track_id);
    // The confirmation's lock, taken before the file is touched: a database
    // that stays locked refuses the file with the file as it was.
    auto tx = with_busy_retry([&] { return library::update::lock_for_file_write(pool); });
    // No lock was obtained, so the null pointer sends the failure mark through the pool.
    if (!tx) return apply_refused(run, pool, track_id, path, *file_id, database_reason(tx.error()), nullptr);
    const auto write_edit = library::edit::TrackEdit::from_field_map(edits);
    // A write task that throws did not complete: the file is refused like a failed write.
    auto write = base::run_blocking_task([&] {
        return scanner::extract::write_tag_edit(path, tagio::TagEdit(library::edit::fields_edit_of(write_edit)));
    });
    // Folds two kinds of failure into one. An exception "x" becomes the error kTagWriteJoin + "x",
    // and the refusal below puts kTagWriteFailed in front, as it does for an ordinary write error.
    auto written = write ? std::move(*write)
                         : decltype(write)::value_type(tl::unexpected(std::string(kTagWriteJoin) + write.error()));
    if (!written)
        return apply_refused(run, pool, track_id, path, *file_id, std::string(kTagWriteFailed) + written.error(),
                             &*tx);
    apply_reached(run, ApplyStep::FileWritten);

    const auto stamp = apply_stamp_after_write(path, track_id);
    const auto hash = apply_hash_after_write(path, stamp);
    // Evaluated from left to right: without a hash neither the mark nor the commit is tried, and
    // the journal row stays pending.
    const bool confirmed = hash && journal::mark_written(**tx, *file_id, *hash).has_value() && tx->commit().has_value();
    // The lock ends here (unconfirmed: rolled back), before the rows' own transaction.
    (void)std::move(*tx).into_connection();
    apply_reached(run, ApplyStep::Confirmed);
    // Counted even when unconfirmed, because the file does carry the new tags. Such a track
    // appears both in `done` and among the problems.
    ++run.outcome.written;
    run.outcome.done.push_back(track_id);
    if (!confirmed) apply_problem(run, track_id, path, std::string(kInterrupted));

    // Runs for an unconfirmed write too, since the library has to follow the file in either case.
    const bool synced = apply_sync_rows(pool, track_id, path, edits, *current, stamp);
    apply_reached(run, ApplyStep::RowsSynced);
    if (!synced) {
        apply_problem(run, track_id, path, std::string(kDatabaseStale));
        return FileNext::Go;
    }
    // Needs the synced row, as the album is read from the database and not from the file.
    apply_collect_album(run, pool, track_id, edits, *current);
    if (run.app) run.app->emit(library::kTrackUpdatedEvent, std::to_string(track_id));
    return FileNext::Go;
}

void apply_all(ApplyRun& run) {
    const auto end = walk_files(run.context, run.task ? &*run.task : nullptr, run.request.changes,
                                [&run](const TrackWrite& change, const ProfileRepo& repo) {
                                    return apply_one(run, change, repo);
                                });
    // A walk stopped by apply_one needs no case here, because the flag was set before Stop was
    // returned.
    if (end == WalkEnd::Cancelled || end == WalkEnd::ProfileLost) run.outcome.cancelled = true;
    run.profile_lost = end == WalkEnd::ProfileLost;
}

void apply_reopen_decisions(ApplyRun& run) {
    // album_ids is filled only by tracks whose rows were synced, so a batch that wrote nothing
    // reopens nothing.
    if (!run.release || run.album_ids.empty()) return;
    auto reopened = with_busy_retry([&]() -> tl::expected<bool, AppError> {
        // Looked up inside the retried step, so a profile switch between two attempts is noticed.
        auto repo = engine::profile_repo(run.context);
        if (!repo) return tl::unexpected(std::move(repo.error()));
        auto done = reopen_album_matches(repo->pool(), run.album_ids, run.release);
        if (!done) return tl::unexpected(AppError(std::move(done.error())));
        return *done;
    });
    if (!reopened) {
        log::warn(kLogTarget, "tag workshop could not reopen enrichment decisions",
                  {{"err", reopened.error().to_string()}});
        return;
    }
    // Listeners are told only when the step reported a change; a plain false stays silent.
    if (*reopened && run.app) run.app->emit(kEnrichmentChangedEvent, "null");
}

void apply_fetch_covers(ApplyRun& run) {
    const auto& cover = run.request.cover;
    // The requested cover must belong to the batch's own release. Its id is compared as given with
    // the normalised one.
    if (!cover || !run.release || cover->release_mbid != *run.release || run.album_ids.empty()) return;
    if (offline::is_offline() || !run.app || !run.app->state) return;
    const auto fetcher = run.app->state->try_get<enrichment::engine::ReleaseCoverFetcher>();
    if (!fetcher || !fetcher->fetch) return;
    for (const std::int64_t album_id : run.album_ids) {
        const enrichment::engine::ReleaseCoverFetch fetch{run.context.profile_id, run.state.paths().profile_artwork_dir(run.context.profile_id),
                                      cover->release_mbid, cover->release_group_mbid, cover->has_front_cover, album_id};
        auto stored = fetcher->fetch(fetch);
        // A failure for one album is logged and the next one is still tried. A result of false is
        // neither counted nor logged.
        if (!stored)
            log::warn(kLogTarget, "tag workshop cover fetch failed",
                      {{"album_id", album_id}, {"err", stored.error().to_string()}});
        else if (*stored)
            ++run.outcome.covers;
    }
}

void apply_finish(ApplyRun& run) {
    const std::uint64_t total = run.request.changes.size();
    if (run.task) run.task->set_progress(total, total);
    // The profile's database is out of reach, so the batch cannot be settled. Its id is reported
    // if a file was written, and the steps below are skipped.
    if (run.profile_lost) {
        if (run.outcome.written > 0) run.outcome.batch_id = run.batch_id;
        run.task.reset();
        if (run.app) run.app->emit(kTagWorkshopChangedEvent, "null");
        return;
    }
    // Settling comes first, ahead of the follow-up work. The batch id is reported when settling
    // fails or answers false, and left out when it answers true.
    auto settled = engine::write_on_profile(
        run.context, [&](db::SqliteConnection& conn) { return journal::settle_batch(conn, run.batch_id); });
    if (!settled) {
        log::warn(kLogTarget, "tag workshop could not settle the batch",
                  {{"batch_id", run.batch_id}, {"err", settled.error().to_string()}});
        run.outcome.batch_id = run.batch_id;
    } else if (!*settled) {
        run.outcome.batch_id = run.batch_id;
    }
    // std::unique drops only neighbouring repeats, hence the sort: 7, 3, 7 becomes 3, 7, 7 and
    // then 3, 7. Each album is thus reopened and fetched once.
    std::sort(run.album_ids.begin(), run.album_ids.end());
    run.album_ids.erase(std::unique(run.album_ids.begin(), run.album_ids.end()), run.album_ids.end());
    apply_reopen_decisions(run);
    apply_fetch_covers(run);
    run.task.reset();
    if (run.outcome.written > 0) {
        if (auto repo = engine::profile_repo(run.context)) library::refresh_smart_playlists(repo->pool(), run.app);
    }
    emit_workshop_end_events(run.app);
}

}  // namespace

tl::expected<WorkshopApplyResult, AppError> apply_batch(const AppState& state, audio::AudioEngine* engine,
                                                 const framework::AppHandle* app, const ApplyRequest& request,
                                                 const ApplyStepHook& after_step) {
    // Held until the function returns, so a second batch is refused during the follow-up work as
    // well.
    auto guard = WritingGuard::acquire();
    if (!guard) return tl::unexpected(std::move(guard.error()));
    // Checked before the task starts, so a request for an inactive profile never shows up as a
    // task.
    if (auto repo = profile_repo(state, request.profile_id); !repo) return tl::unexpected(std::move(repo.error()));

    ApplyRun run{state, engine, app, request, after_step, {&state, request.profile_id},
                 apply_normalised_release(request.release_mbid), std::nullopt};
    if (app) run.task = tasks::start_if_managed(*app, TaskKind::TagWorkshop, request.changes.size());
    // The label as given, the empty one too: the task list shows what the batch is called.
    if (run.task) run.task->set_detail(request.label);
    auto batch = engine::write_on_profile(run.context, [&](db::SqliteConnection& conn) {
        return journal::create_batch(conn, clock::now_ms(), request.label, run.release);
    });
    if (!batch) return tl::unexpected(std::move(batch.error()));
    run.batch_id = *batch;

    // From here on the call succeeds; failures are found in the outcome's problems and its
    // cancelled flag.
    apply_all(run);
    apply_finish(run);
    return std::move(run.outcome);
}

}  // namespace larkspin::tag_workshop

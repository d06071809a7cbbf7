/*
 * Swaps the file under a track row that stays, and lets the library's own state after a rescan
 * decide whether the swap worked. replace_track_file waits for scans, gets a verdict and bundles
 * everything into a ReplaceRun for carry_out, which stages the files, commits the row's new path,
 * places the new file and rescans. It then ends in finish_replacement or restore_untaken. The
 * ReplacePlan that staging returns is what later steps use to find, undo or clean up the moved
 * files. The commit comes before the new file is placed, so a problem reported after it needs the
 * row pointed back as well as the files.
 */
#include "app/library/services/replace/replace_track_file.hpp"

#include <optional>

#include "app/scan/background_analysis.hpp"
#include "core/base/blocking_task.hpp"
#include "app/library/services/replace/plan_replacement.hpp"
#include "app/library/services/replace/replace_steps.hpp"
#include "app/library/tracks/ratings.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/db/pool.hpp"
#include "core/db/write_lock.hpp"
#include "core/io/trash_thread.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/upserts/row_id.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::replace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReplaceLogTarget = "larkspin::library::replace";
constexpr std::string_view kScanStillRunning = "a library scan is running; try again when it is done";
// The id test spares the track being replaced. If track 7 adopts a file that row 9 points at, row
// 9 goes and row 7 then takes its path.
constexpr std::string_view kDeleteAbsorbedSql = "DELETE FROM track WHERE file_path = ? AND id <> ?";
// The 0 is also a marker for the confirmation: a row still at 0 after the rescan was not read
// again and does not count as taken.
constexpr std::string_view kPointTrackSql = "UPDATE track SET file_path = ?, file_modified = 0 WHERE id = ?";
// The rescan must have found the file at the destination and read it again.
constexpr std::string_view kConfirmSql =
    "SELECT id FROM track WHERE id = ? AND file_path = ? AND is_available = 1 AND file_modified <> 0";
constexpr std::string_view kDropAnalysisSql = "DELETE FROM track_analysis WHERE track_id = ?";
constexpr std::string_view kDropFullHashSql = "DELETE FROM local_full_hash WHERE track_id = ?";
constexpr std::string_view kNotTaken = "the library did not take the new file";
// Ends in a colon and a space because the database's message is appended, both when the write lock
// cannot be had and when the relink or its commit fails.
constexpr std::string_view kNotRelinked = "could not point the track at the new file: ";

// Passes on only the scan's error and drops its result, to fit the RescanFolder signature.
tl::expected<void, AppError> rescan_for_real(db::Pool& pool, const fs::path& artwork_folder, std::int64_t folder_id,
                                             const framework::AppHandle* app) {
    auto scanned = scan::folder::scan_folder_and_refresh(pool, artwork_folder, folder_id, app, false);
    if (!scanned) return tl::unexpected(std::move(scanned.error()));
    return {};
}

AppError replace_failure(std::string message) { return AppError::other(std::move(message)); }

// Puts the files back as far as it can; none when everything went back.
std::optional<std::string> undo(const fs::path& old_path, const fs::path& destination, const ReplacePlan& plan,
                                bool placed) {
    // Two layers come back: the outer error means the task itself failed, the inner optional holds
    // what roll_back could not do. Both end up as one sentence for join_errors.
    auto undone = base::run_blocking_task([&] { return roll_back(plan, old_path, destination, placed); });
    if (!undone) return "undo task failed: " + undone.error();
    return *undone;
}

// Turns the DatabaseError into an AppError, the type relink_failure_message takes.
tl::expected<void, AppError> point_back(db::Pool& pool, const std::string& old_path, std::int64_t track_id) {
    auto pointed = point_track_at(pool, old_path, track_id);
    if (!pointed) return tl::unexpected(AppError(std::move(pointed.error())));
    return {};
}

// False means the query ran and found no matching row; an error means the question could not be
// answered. carry_out undoes the replacement for the first but not for the second.
tl::expected<bool, DatabaseError> library_took_new_file(db::Pool& pool, std::int64_t track_id,
                                                        const std::string& destination) {
    auto found = pool.with_connection([&](db::SqliteConnection& conn) {
        return scanner::upserts::optional_row_id(conn, kConfirmSql, track_id, destination);
    });
    if (!found) return tl::unexpected(std::move(found.error()));
    return found->has_value();
}

// The old file's analysis and whole-file digest describe a file the track no
// longer has.
tl::expected<void, DatabaseError> drop_replaced_analysis(db::Pool& pool, std::int64_t track_id) {
    // Both deletes share one transaction, so an early return on a failed delete leaves neither
    // applied.
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    if (auto done = (*tx)->execute(kDropAnalysisSql, track_id); !done) return done;
    if (auto done = (*tx)->execute(kDropFullHashSql, track_id); !done) return done;
    return tx->commit();
}

// A failed move to the recycle bin does not fail the replacement: the outcome carries the path
// where the old file stays and the reason.
OldFileOutcome send_old_file_to_trash(const fs::path& aside) {
    auto trashed = trash::move_to_trash(aside);
    if (trashed) return fate::Trashed{};
    // Logged before the next line moves the error text into the outcome.
    log::warn(kReplaceLogTarget, "replaced file kept aside", {{"path", aside.string()}, {"err", trashed.error()}});
    return fate::KeptAside{aside.string(), std::move(trashed.error())};
}

// The library did not take the new file: the row and both files go back, and
// the folder is read again so the row follows the old file.
std::string restore_untaken(db::Pool& pool, const ReplaceSteps& steps, const fs::path& artwork_folder,
                            const framework::AppHandle* app, const ReplaceVerdict& verdict, const ReplacePlan& plan) {
    // The row goes back first, then the files. The rescan must come last: point_back leaves
    // file_modified at 0, and the old file has to be at its path again to be read. Its result is
    // ignored because the caller gets a failure message in either case.
    auto pointed = point_back(pool, verdict.row.file_path, verdict.track_id);
    const auto undone = undo(verdict.row.file_path, verdict.destination, plan, true);
    (void)steps.rescan(pool, artwork_folder, verdict.row.folder_id, app);
    std::string message = relink_failure_message(kNotTaken, pointed);
    // kNotTaken has no semicolon of its own, so one in the message comes from
    // relink_failure_message. The reassuring ending is added only without one and when undo
    // reported no problem.
    if (!undone && message.find(';') == std::string::npos) return message + "; the old one is back in place";
    return join_errors(message, undone);
}

// Holds references to the caller's pool, steps and verdict, so it must not outlive the
// replace_track_file call that builds it.
struct ReplaceRun {
    db::Pool& pool;
    const ReplaceSteps& steps;
    const framework::AppHandle* app;
    fs::path artwork_folder;
    const ReplaceVerdict& verdict;
};

// The library took the new file: the old analysis goes, the old file goes to
// the recycle bin and the emptied work folders are removed.
ReplacementOutcome finish_replacement(const ReplaceRun& run, const ReplacePlan& plan) {
    const std::int64_t track_id = run.verdict.track_id;
    // New analysis is started only once the old rows are gone. A failure here is just logged,
    // since the library already has the new file.
    if (auto dropped = drop_replaced_analysis(run.pool, track_id); dropped)
        ::larkspin::analysis::spawn_background_analysis(run.app);
    else
        log::warn(kReplaceLogTarget, "could not drop the replaced file's analysis",
                  {{"track_id", track_id}, {"err", dropped.error().message}});

    // The old file has to leave its work folder before the folders are removed, as only empty ones
    // go. When it is kept aside, its folder stays too.
    OldFileOutcome old_file = send_old_file_to_trash(plan.aside);
    remove_empty_work_folders(plan);
    // Without an app handle no events are sent; the outcome is the same.
    if (run.app) {
        run.app->emit(kTrackUpdatedEvent, std::to_string(track_id));
        run.app->emit(watcher::kLibraryRescannedEvent, "null");
    }
    return outcome::Replaced{run.verdict.destination, std::move(old_file)};
}

tl::expected<ReplacementOutcome, AppError> carry_out(const ReplaceRun& run) {
    const ReplaceVerdict& verdict = run.verdict;
    const std::int64_t track_id = verdict.track_id;
    const fs::path old_path = verdict.row.file_path;
    const fs::path destination = verdict.destination;
    // When true, stage makes no copy, so there is nothing to put in place later, and relink_track
    // deletes the other rows at the destination.
    const bool adopts = verdict.probe.source_is_target;

    // The relink's lock, taken before staging moves the track's file: while
    // another program holds the database, the replacement is refused with
    // both files where they were.
    auto tx = lock_waiters::begin_write(run.pool);
    if (!tx) return tl::unexpected(replace_failure(std::string(kNotRelinked) + tx.error().message));
    auto staged = base::run_blocking_task(
        [&] { return stage(verdict.source_path, old_path, destination, adopts, run.steps.staging); });
    // The outer result tells whether the task ran, the inner one whether staging worked. stage
    // cleans up after its own failures, so neither return calls undo.
    if (!staged) return tl::unexpected(replace_failure("replace task failed: " + staged.error()));
    if (!*staged) return tl::unexpected(replace_failure(std::move(staged->error())));
    const ReplacePlan plan = std::move(**staged);

    // The commit runs only if the relink succeeded; an error from either lands in the same result.
    auto relinked = relink_track(**tx, track_id, verdict.destination, adopts).and_then([&] { return tx->commit(); });
    // The lock ends here (rolled back unless committed), before the rescan's writes.
    (void)std::move(*tx).into_connection();
    // The relink was not committed, so the row still has the old path and only the files go back.
    // The new copy has not left its work folder, hence placed is false.
    if (!relinked) {
        const std::string message = std::string(kNotRelinked) + relinked.error().message;
        return tl::unexpected(replace_failure(join_errors(message, undo(old_path, destination, plan, false))));
    }

    auto placed = base::run_blocking_task([&, handed = plan] { return put_new_file_in_place(handed, destination); });
    if (!placed) return tl::unexpected(replace_failure("replace task failed: " + placed.error()));
    // A value here is the problem, not a success. The new path is already committed, so the row is
    // pointed back before the files are restored; the copy was never renamed, so placed is false
    // again.
    if (*placed) {
        std::string message = relink_failure_message(**placed, point_back(run.pool, verdict.row.file_path, track_id));
        return tl::unexpected(replace_failure(join_errors(message, undo(old_path, destination, plan, false))));
    }

    // The result is kept but not acted on yet: a rescan may report an error and still have read
    // this file. Only the confirmation decides, and an error is then merely logged.
    const auto rescanned = run.steps.rescan(run.pool, run.artwork_folder, verdict.row.folder_id, run.app);
    auto took = library_took_new_file(run.pool, track_id, verdict.destination);
    // With no answer from the database, neither file is moved again, and the message names the
    // path where the old one can be found.
    if (!took) {
        return tl::unexpected(replace_failure("could not confirm the replacement (" + took.error().message +
                                              "); the old file is kept at " + plan.aside.string()));
    }
    if (!*took) {
        return tl::unexpected(
            replace_failure(restore_untaken(run.pool, run.steps, run.artwork_folder, run.app, verdict, plan)));
    }
    if (!rescanned)
        log::warn(kReplaceLogTarget, "rescan after replacement reported an error",
                  {{"track_id", track_id}, {"err", rescanned.error().to_string()}});
    return finish_replacement(run, plan);
}

}  // namespace

// Supplies the default for replace_track_file's last parameter: the real wait, file operations and
// rescan.
ReplaceSteps real_replace_steps() { return ReplaceSteps{kReplaceScanWait, real_staging_ops(), rescan_for_real}; }

tl::expected<void, DatabaseError> relink_track(db::SqliteConnection& tx, std::int64_t track_id,
                                               const std::string& destination, bool adopts) {
    // Delete and update run on the caller's transaction, so if the update fails and nothing is
    // committed, the deleted rows are still there.
    if (adopts) {
        if (auto done = tx.execute(kDeleteAbsorbedSql, destination, track_id); !done) return done;
    }
    return tx.execute(kPointTrackSql, destination, track_id);
}

// Takes its own pool connection instead of a transaction; point_back uses it after carry_out has
// given up its write lock.
tl::expected<void, DatabaseError> point_track_at(db::Pool& pool, const std::string& path, std::int64_t track_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(kPointTrackSql, path, track_id); });
}

tl::expected<ReplacementOutcome, AppError> replace_track_file(const AppState& state, const audio::AudioEngine* engine,
                                                          const framework::AppHandle* app, std::int64_t track_id,
                                                          const std::string& source_path, const ReplaceSteps& steps) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    db::Pool& pool = *active->first;
    // The wait takes no lock: a scan that starts afterwards is caught by the confirmation.
    if (!scan::folder::wait_for_no_scans(steps.scan_wait))
        return tl::unexpected(replace_failure(std::string(kScanStillRunning)));

    // Planned after the wait, so the verdict is drawn from what the finished scans left in the
    // library.
    auto verdict = plan_replacement(pool, engine, track_id, source_path);
    if (!verdict) return tl::unexpected(std::move(verdict.error()));
    // A refusal returns as a successful result, before staging has touched either file.
    if (verdict->refusal) return outcome::Refused{*verdict->refusal};

    const fs::path artwork_folder = state.paths().profile_artwork_dir(active->second);
    return carry_out(ReplaceRun{pool, steps, app, artwork_folder, *verdict});
}

}  // namespace larkspin::library::replace

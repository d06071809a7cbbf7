/*
 * Moves the caches to another root by copying them first and switching later: the running program
 * keeps its root, and two settings record the new root and the old one to clean up. A request
 * passes through the locks, the test for a cancelled or unchanged choice, the refusal while a move
 * is staged, the checks of the folder, the copy and finally the settings. The settings are written
 * last, so a failed or cancelled copy leaves the stored configuration as it was.
 */
#include "app/maintenance/cache_move.hpp"

#include <atomic>
#include <memory>
#include <system_error>

#include "app/maintenance/cache_copy.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/location.hpp"
#include "app/storage/measure.hpp"
#include "app/storage/root.hpp"
#include "app/storage/sizes.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/strings.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/text/path_relate.hpp"

namespace larkspin::maintenance {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagedUnavailable =
    "a cache move is staged for a folder that is not available; choose the folder in use now to cancel it, then "
    "pick a new one";
constexpr std::string_view kAlreadyStaged = "a cache move is already staged; restart Larkspin to finish it";
constexpr std::string_view kInsideMovedFolder = " is inside the folder being moved";

// Resolved on disk where possible, so that the same folder reached through a
// link or written differently counts as inside.
bool is_inside(const fs::path& folder, const fs::path& root) {
    std::error_code ec;
    fs::path a = fs::weakly_canonical(folder, ec);
    // On an error weakly_canonical answers an empty path, which would make the comparison
    // meaningless, so the path as given is used.
    if (ec) a = folder;
    fs::path b = fs::weakly_canonical(root, ec);
    if (ec) b = root;
    const auto relation = paths::relate(a.native(), b.native());
    return relation == paths::kSamePath || relation == paths::kFirstInsideSecond;
}

// Undoes the creation of the folder when a check refuses it; one that existed before is left
// alone, even if empty.
void remove_new_empty_root(const fs::path& requested, bool root_existed) {
    if (root_existed) return;
    std::error_code ec;
    fs::remove(requested, ec);  // only an empty folder goes; a failure is not the answer
}

AppError plain(std::string message) { return AppError::other(std::move(message)); }

std::optional<std::string> text_of(const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    return path->string();
}

// Both root settings in one transaction; nothing is written unless both are.
tl::expected<void, AppError> write_both_settings(const AppState& state, const std::optional<std::string>& cache_root,
                                                 const std::optional<std::string>& pending) {
    auto tx = db::Transaction::begin(state.app_pool());
    if (!tx) return tl::unexpected(AppError(tx.error()));
    // The views point into the caller's strings, which outlive both writes; a missing value is
    // passed on as missing and not as an empty string.
    const auto view = [](const std::optional<std::string>& v) -> std::optional<std::string_view> {
        if (!v) return std::nullopt;
        return std::string_view(*v);
    };
    if (auto w = storage::root::write_root_setting(**tx, storage::root::kCacheRootKey, view(cache_root)); !w)
        return tl::unexpected(AppError(w.error()));
    if (auto w = storage::root::write_root_setting(**tx, storage::root::kPendingCleanupKey, view(pending)); !w)
        return tl::unexpected(AppError(w.error()));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

// The user chose the root in use while a move was staged (or a fallback run
// chose the data root): point the settings back at it and let the next start
// clean the abandoned target.
tl::expected<CacheLocation, AppError> cancel_staged(const AppState& state, const fs::path& requested,
                                                    const fs::path& active, const fs::path& data) {
    // With /a in use and a move to /b staged, choosing /a stores /a as the root and /b as the
    // folder to clean. The old setting has to be read before it is overwritten, as it is what
    // names the abandoned folder.
    const auto configured = storage::root::configured_cache_root(state.app_pool());
    std::optional<fs::path> abandoned;
    // When the staged move led back to the data root there is no configured root, and the clean-up
    // entry names the root in use. Writing it as missing then keeps that folder from being
    // cleaned.
    if (configured && !storage::location::same_folder(*configured, active)) abandoned = configured;
    std::optional<fs::path> new_configured;
    // The data root is stored as no setting at all, the same form a finished move to it leaves.
    if (!storage::location::same_folder(requested, data)) new_configured = requested;
    if (auto written = write_both_settings(state, text_of(new_configured), text_of(abandoned)); !written)
        return tl::unexpected(written.error());
    return cache_location(state);
}

// The mere presence of a clean-up entry means that a move is staged. The configured root then
// decides the message: if it is the folder the program fell back from, a restart alone is not
// offered as the way out.
tl::expected<void, AppError> refuse_while_staged(const AppState& state) {
    if (!storage::root::read_app_setting(state.app_pool(), storage::root::kPendingCleanupKey)) return {};
    const auto configured = storage::root::configured_cache_root(state.app_pool());
    const auto& fallback = state.cache_root_fallback();
    if (fallback && configured && storage::location::same_folder(*configured, fallback->configured))
        return tl::unexpected(plain(std::string(kStagedUnavailable)));
    return tl::unexpected(plain(std::string(kAlreadyStaged)));
}

// Probe, containment and claim of the chosen folder; fills the plan's flags.
tl::expected<void, AppError> check_requested(const fs::path& requested, const fs::path& active, const fs::path& data,
                                             CacheCopyPlan& flags) {
    // Taken before the probe, so that the clean-ups here and the later roll-back go by what the
    // move found.
    flags.root_existed = storage::location::path_exists(requested);
    if (auto probed = storage::root::probe_writable(requested); !probed) return tl::unexpected(plain(probed.error()));
    // The root in use is later recorded as the folder to clean, and a new root below it would lie
    // within that folder.
    if (is_inside(requested, active)) {
        remove_new_empty_root(requested, flags.root_existed);
        return tl::unexpected(plain(requested.string() + std::string(kInsideMovedFolder)));
    }
    // Read before the claim, which marks the folder; afterwards an older marker could not be told
    // from this move's own.
    flags.marker_existed = storage::has_cache_marker(requested);
    flags.claimed = !storage::location::same_folder(requested, data);
    // The data root is not claimed, so the roll-back will not touch a marker there either.
    if (!flags.claimed) return {};
    if (auto claim = storage::root::claim_cache_root(requested); !claim) {
        remove_new_empty_root(requested, flags.root_existed);
        return tl::unexpected(plain(claim.error()));
    }
    return {};
}

// Runs the copy, then either rolls it back or stages the switch. `plan` must already carry the
// state found before the folder was touched, because a roll-back deletes by it.
tl::expected<CacheLocation, AppError> copy_and_stage(const framework::AppHandle& app, const AppState& state,
                                                     CacheCopyPlan plan, const ScopeWidener& widen_scope) {
    const AppPaths& paths = state.paths();
    const fs::path& requested = plan.requested;

    // The task's cancel hook raises the same flag the copy polls, so a cancel reaches the copy
    // through it; where no task is started, the copy runs without one.
    auto cancel = tasks::new_cancel_flag();
    auto task = tasks::start_if_managed(app, TaskKind::CacheMove, 0, tasks::raise_cancel_flag(cancel));
    TaskHandle::set_detail_text(task, requested.string());
    // The copy runs as a blocking task; one that throws did not complete and counts as failed.
    auto copied = base::run_blocking_task([&] { return copy_cache_folders(plan.items, task ? &*task : nullptr, *cancel); });
    const auto outcome =
        copied ? std::move(*copied)
               : CacheCopyOutcome{CacheCopyOutcome::Kind::Failed, "cache copy task failed: " + copied.error()};
    // Ends the task whatever the outcome, since the copy itself only reports progress on it.
    if (task) task->finish();

    if (outcome.kind != CacheCopyOutcome::Kind::Done) {
        roll_back_move(plan);
        // A cancel is not an error: the caller gets the current location, computed after the
        // roll-back.
        if (outcome.kind == CacheCopyOutcome::Kind::Cancelled) return cache_location(state);
        return tl::unexpected(plain(outcome.message));
    }

    std::optional<std::string> new_configured;
    if (plan.claimed) new_configured = requested.string();
    // Reached only after a complete copy. Moving from /a to /b stores /b as the root and /a as the
    // folder to clean; a move to the data root stores no root.
    if (auto staged = write_both_settings(state, new_configured, paths.cache_root().string()); !staged)
        return tl::unexpected(staged.error());
    if (widen_scope) widen_scope(paths.with_cache_root(requested));

    std::vector<storage::sizes::CacheFolder> targets;
    for (const auto& item : plan.items) targets.push_back({item.label, item.target});
    // Put together by hand because cache_location would measure the folders of the root in use,
    // whereas the size wanted here is that of the new copies. The active root is still the old one
    // until the restart.
    CacheLocation report;
    report.active_root = path_text(paths.cache_root());
    report.default_root = path_text(paths.data_root());
    if (new_configured) report.configured_root = path_text(requested);
    report.restart_required = true;
    report.size_bytes = storage::sizes::total_bytes(targets);
    return report;
}

}  // namespace

// Blocks while a move runs, since set_cache_location holds this lock from start to end. The caller
// owns the returned lock and keeps moves out for as long as it lives; a thread that already holds
// the mutex must not call this.
std::unique_lock<std::mutex> wait_for_cache_move(const AppState& state) {
    return std::unique_lock(state.profile_switch_lock());
}

tl::expected<CacheLocation, AppError> set_cache_location(const framework::AppHandle& app, const AppState& state,
                                                         const std::optional<std::string>& root,
                                                         const ScopeWidener& widen_scope) {
    // Both locks are held through the whole copy, so the settings and folders checked at the start
    // still apply when the move is staged. Code that takes both must keep this order, or two
    // threads could block each other.
    std::lock_guard switch_guard(state.profile_switch_lock());
    std::lock_guard cache_guard(state.cache_location_lock());

    const AppPaths& paths = state.paths();
    const fs::path active = paths.cache_root();
    const fs::path data = paths.data_root();
    fs::path requested = data;
    // No root, or one that is blank after trimming, means the data root.
    if (root) {
        const auto trimmed = base::trim(*root);
        if (!trimmed.empty()) requested = fs::path(std::string(trimmed));
    }
    const auto configured = storage::root::configured_cache_root(state.app_pool());

    if (storage::location::same_folder(requested, active)) {
        // Without a configured root the choice is unchanged only if it is the data root. With /a
        // in use and /b configured, choosing /a is a change and cancels the staged move.
        const bool unchanged =
            configured ? storage::location::same_folder(*configured, requested) : storage::location::same_folder(requested, data);
        if (unchanged) return cache_location(state);
        return cancel_staged(state, requested, active, data);
    }
    // Comes before the folder is probed, so a refused request leaves nothing behind on disk.
    // Choosing the root in use has been dealt with above, which keeps cancelling possible while a
    // move is staged.
    if (auto refused = refuse_while_staged(state); !refused) return tl::unexpected(refused.error());

    // Carries just the three flags from the checks to the real plan, which is built once the
    // source folders are known.
    CacheCopyPlan flags;
    if (auto checked = check_requested(requested, active, data, flags); !checked)
        return tl::unexpected(checked.error());

    auto sources = storage::sizes::cache_breakdown(paths, state.app_pool());
    if (!sources) return tl::unexpected(AppError(sources.error()));
    auto plan = plan_cache_copy(*sources, requested, flags.root_existed, flags.marker_existed, flags.claimed);
    return copy_and_stage(app, state, std::move(plan), widen_scope);
}

}  // namespace larkspin::maintenance

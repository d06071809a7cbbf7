/*
 * Creates profiles and deletes them, keeping the row in the application database and the folders
 * on disk in step. Creation inserts the row first, because its id names the folder and the
 * database, and takes both back if a later step fails. Deletion runs the other way round: checks
 * under locks, then the row, then the last-used setting, and the folders last. Once the row is
 * gone, folder problems are only logged and no longer fail the call.
 */
#include "app/profiles/lifecycle.hpp"

#include <filesystem>
#include <mutex>
#include <string>

#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "app/storage/cleanup.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/preferences/setting_statement.hpp"
#include "app/profiles/canonical_id.hpp"
#include "app/profiles/name_trim.hpp"
#include "app/profiles/relocated_cache.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/repository/profiles.hpp"

namespace larkspin::profiles {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLifecycleLogTarget = "larkspin::profiles";
constexpr std::string_view kDefaultColor = "emerald";
constexpr std::string_view kUndoInsert = "DELETE FROM profile WHERE id = ?";

// Forgets the last-used profile only while it names the deleted one.
const std::string& forget_last_used_sql() {
    // The text added at the end narrows the WHERE clause to one value, so deleting profile 3
    // leaves a setting that names profile 5 alone.
    static const std::string sql =
        preferences::where_key_written_in("DELETE", preferences::setting::last_profile_id) + " AND value = ?";
    return sql;
}

AppError empty_name() { return AppError::other("profile name cannot be empty"); }

// Steps 1-5 of a new profile's set-up after its row exists.
tl::expected<void, AppError> initialise(AppState& state, std::int64_t id) {
    ProfileRepository repo(state.app_pool());
    // Stored relative to the data root, for example "profiles/7" for id 7.
    if (auto r = repo.set_data_dir(id, "profiles/" + std::to_string(id)); !r) return tl::unexpected(AppError(r.error()));
    const auto& paths = state.paths();
    if (auto r = paths.ensure_profile_dirs(id); !r) return r;
    // The database is created and migrated now so the first switch finds it ready;
    // it is not kept open.
    auto opened = profile_db::open(paths.profile_db_path(id), paths.app_db_path());
    if (!opened) return tl::unexpected(opened.error());
    opened->close();
    return profile_meta::ensure_canonical_id(state.app_pool(), id);
}

// Runs while another error is already on its way to the caller, so its own failures are logged or
// ignored and never replace that error. The folder is removed even when the row could not be
// deleted.
void undo_creation(AppState& state, std::int64_t id) {
    auto undone = state.app_pool().with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kUndoInsert, id);
    });
    if (!undone) {
        log::warn(kLifecycleLogTarget, "rollback after failed profile init also failed; orphan row left in app.db",
                  {{"profile_id", id}, {"rollback_err", AppError(undone.error()).to_string()}});
    }
    std::error_code ignored;
    fs::remove_all(state.paths().profile_dir(id), ignored);
}

// Removes a relocated cache folder; a missing one is no failure and says nothing.
void remove_relocated(std::int64_t id, const fs::path& folder) {
    // Written inside the task through the reference and read only after the join has succeeded.
    std::error_code ec;
    auto joined = base::run_blocking_task([&] { fs::remove_all(folder, ec); });
    if (!joined) {
        log::warn(kLifecycleLogTarget, "relocated-cache removal task failed; the directory may be partially removed",
                  {{"profile_id", id}, {"path", folder.string()}, {"join_err", joined.error()}});
        return;
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        log::warn(kLifecycleLogTarget, "removing the profile's relocated cache directory failed",
                  {{"profile_id", id}, {"path", folder.string()}, {"err", ec.message()}});
    }
}

void remove_profile_folder(std::int64_t id, const fs::path& folder) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is missing still counts as
    // present. remove_all then deletes such a link and not what it points to.
    if (!fs::exists(fs::symlink_status(folder, ec)) || ec) return;  // nothing there
    auto joined = base::run_blocking_task([&] { fs::remove_all(folder, ec); });
    if (!joined) {
        log::warn(kLifecycleLogTarget, "remove_dir_all join failed; directory may have been partially removed",
                  {{"profile_id", id}, {"path", folder.string()}, {"join_err", joined.error()}});
        return;
    }
    if (ec) {
        log::warn(kLifecycleLogTarget, "failed to remove profile directory",
                  {{"profile_id", id}, {"path", folder.string()}, {"err", ec.message()}});
    }
}

}  // namespace

tl::expected<ProfileDto, AppError> create_profile(AppState& state, const CreateProfileInput& input) {
    const std::string name(trim_white_space(input.name));
    // Tested after trimming, so a name made only of white space is refused before any row exists.
    if (name.empty()) return tl::unexpected(empty_name());
    const std::string color = input.color_id.value_or(std::string(kDefaultColor));
    // One reading serves both the row and the answer, so their times agree.
    const std::int64_t now = clock::now_ms();

    // The picture hash of the input is not taken: pictures are set afterwards.
    auto id = ProfileRepository(state.app_pool()).create(NewProfile{name, color, std::nullopt, now});
    if (!id) return tl::unexpected(AppError(id.error()));

    if (auto ready = initialise(state, *id); !ready) {
        undo_creation(state, *id);
        return tl::unexpected(ready.error());
    }
    // Put together from the values just written instead of read back; the folder text has to match
    // the one that `initialise` stores.
    return ProfileDto{*id, 0, name, color, std::nullopt, "profiles/" + std::to_string(*id), now, now, std::nullopt};
}

tl::expected<void, AppError> delete_profile(AppState& state, std::int64_t profile_id) {
    // Held until the function returns, so a switch that takes the same lock cannot activate the
    // profile between the check below and the removal of its files. The cache lock is taken
    // second; code that needs both must keep this order or risk a deadlock.
    std::lock_guard switch_guard(state.profile_switch_lock());
    if (auto active = state.active_profile_id(); active && *active == profile_id) {
        return tl::unexpected(AppError::other("cannot delete the active profile; switch to another profile first"));
    }
    std::lock_guard cache_guard(state.cache_location_lock());

    // The repository decides whether this is the last profile as part of the removal, and nothing
    // on disk has been touched when it refuses.
    auto outcome = ProfileRepository(state.app_pool()).remove(profile_id);
    if (!outcome) return tl::unexpected(AppError(outcome.error()));
    switch (*outcome) {
    case ProfileDeleteOutcome::Deleted: break;
    case ProfileDeleteOutcome::NotFound: return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));
    case ProfileDeleteOutcome::LastProfile:
        return tl::unexpected(AppError::other("cannot delete the last remaining profile"));
    }

    auto forgotten = state.app_pool().with_connection([&](db::SqliteConnection& conn) {
        // The id is bound as text, the form in which the setting's value is compared.
        return conn.execute(forget_last_used_sql(), std::to_string(profile_id));
    });
    if (!forgotten) return tl::unexpected(AppError(forgotten.error()));

    const auto& paths = state.paths();
    for (const auto& root : profiles::relocated_cache_roots(state)) {
        // The profile's folders under the data root go with the profile folder below.
        if (root == paths.data_root()) continue;
        // What follows deletes recursively, so a root that the program cannot show to be its own
        // is left untouched.
        if (!storage::cleanup::owns_cache_folder(root, paths)) continue;
        remove_relocated(profile_id, paths.with_cache_root(root).profile_cache_dir(profile_id));
    }
    // Comes after the relocated caches and also takes the cache folders under the data root, which
    // the loop skipped.
    remove_profile_folder(profile_id, paths.profile_dir(profile_id));
    return {};
}

}  // namespace larkspin::profiles

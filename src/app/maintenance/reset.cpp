/*
 * Tears the program's stored state down in a fixed order under the profile switch lock: safety
 * copy, cleanup plan, closed databases, relocated caches, data folder. The plan comes before the
 * closing because it reads the profile ids from the app database; it carries finished paths, so
 * the removal needs no database. Failures are logged and do not stop the sequence, but
 * check_data_root keeps the data folder in place when its path does not look like the program's
 * own.
 */
#include "app/maintenance/reset.hpp"

#include <cstdlib>
#include <system_error>

#include "app/maintenance/safety_backup.hpp"
#include "app/profiles/relocated_cache.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/cleanup.hpp"
#include "app/storage/location.hpp"
#include "app/storage/root.hpp"
#include "app/storage/sizes.hpp"
#include "core/base/blocking_task.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::maintenance {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kResetLogTarget = "larkspin::commands::maintenance";
constexpr std::string_view kRelocatedLogTarget = "larkspin::commands::storage::relocated";
constexpr std::string_view kDataFolderName = "larkspin";
constexpr std::string_view kAppDbName = "app.db";

// Puts `root` in as the cache root of the paths and collects the folders left_behind_list reports
// for the known profile ids. Needs the app pool still open.
std::vector<fs::path> owned_folders(const AppState& state, const fs::path& root) {
    std::vector<fs::path> folders;
    auto ids = storage::sizes::profile_ids(state.app_pool());
    if (!ids) {
        log::warn(kRelocatedLogTarget,
                  "could not enumerate relocated cache directories for the reset;                      falling back to "
                  "the owned names under this root",
                  {{"err", ids.error().message}, {"root", root.string()}});
        // Without ids, whole top-level folders are listed whether or not they exist;
        // remove_relocated_caches passes over a missing one.
        for (const auto name : {"metadata_artwork", "motion_cache", "canvas_cache", "profiles"})
            folders.push_back(root / name);
        return folders;
    }
    for (const auto& entry : storage::cleanup::left_behind_list(state.paths().with_cache_root(root), *ids))
        folders.push_back(entry.folder);
    return folders;
}

bool is_missing(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

// Empties the profile slot first and closes what was in it, if anything, then the app pool. Later
// steps of the reset must query neither.
void close_databases(const AppState& state) {
    if (auto closing = state.profile_slot().replace(std::nullopt)) closing->close();
    state.app_pool().close();
}

void remove_data_root(const fs::path& root) {
    std::error_code gone;
    // symlink_status looks at the entry itself, so a dangling link counts as present and goes on
    // to the check; a folder that is already gone ends the step silently.
    if (!fs::exists(fs::symlink_status(root, gone))) return;
    if (auto allowed = check_data_root(root); !allowed) {
        log::error(kResetLogTarget, "refusing to delete the data folder during the reset",
                   {{"err", allowed.error()}, {"path", root.string()}});
        return;
    }
    // Set by remove_all inside the task. The task's own result tells only of a job that did not
    // complete, so both are looked at.
    std::error_code ec;
    // The removal runs as a blocking task; one that throws did not complete.
    if (auto removed = base::run_blocking_task([&] { fs::remove_all(root, ec); }); !removed) {
        log::error(kResetLogTarget,
                   "the reset's removal job did not complete; restarting to recover from the half-finished teardown",
                   {{"err", removed.error()}});
        return;
    }
    if (ec && !is_missing(ec)) {
        log::error(kResetLogTarget,
                   "removing the data folder failed during the reset; restarting to recover from the half-finished "
                   "teardown",
                   {{"err", ec.message()}});
    }
}

}  // namespace

std::vector<ResetCleanup> plan_relocated_cleanup(const AppState& state) {
    std::vector<ResetCleanup> plan;
    for (const auto& root : profiles::relocated_cache_roots(state)) {
        if (storage::location::same_folder(root, state.paths().data_root())) continue;
        if (!storage::cleanup::owns_cache_folder(root, state.paths())) continue;
        plan.push_back({root / storage::root::kMarkerName, owned_folders(state, root)});
    }
    return plan;
}

void remove_relocated_caches(const std::vector<ResetCleanup>& plan) {
    for (const auto& item : plan) {
        bool emptied = true;
        for (const auto& folder : item.folders) {
            std::error_code ec;
            fs::remove_all(folder, ec);
            if (ec && !is_missing(ec)) {
                log::warn(kResetLogTarget, "could not remove a relocated cache directory during reset",
                          {{"path", folder.string()}, {"err", ec.message()}});
                emptied = false;
            }
        }
        // With two folders, a failure on the first still lets the second go, but the marker stays.
        // The marker is what lets plan_relocated_cleanup accept a root, so it must outlast a
        // folder that is still there.
        if (!emptied) continue;
        std::error_code ec;
        fs::remove(item.marker, ec);
        if (ec && !is_missing(ec))
            log::warn(kResetLogTarget, "could not remove a relocated cache marker during reset",
                      {{"path", item.marker.string()}, {"err", ec.message()}});
    }
}

tl::expected<void, std::string> check_data_root(const fs::path& root) {
    if (root.empty()) return tl::unexpected(std::string("the data folder path is empty"));
    if (!root.is_absolute()) return tl::unexpected("the data folder path is not absolute: " + root.string());
    // Resolves dots by text alone: "/srv/.." becomes "/" and is refused as the root.
    const fs::path normal = root.lexically_normal();
    if (normal == normal.root_path()) return tl::unexpected("the data folder is the file-system root: " + root.string());
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        std::error_code ec;
        // The text comparison misses "/home/u/" against "/home/u"; equivalent compares the folders
        // on disk and also catches a link to the home folder. An error from it counts as not
        // equal.
        if (fs::path(home).lexically_normal() == normal || fs::equivalent(home, root, ec))
            return tl::unexpected("the data folder is the home folder: " + root.string());
    }
    std::error_code ec;
    // "/data/larkspin/" has no filename after normalising, so the name is taken from its parent
    // path, which gives "larkspin".
    const bool named_ours = (normal.has_filename() ? normal.filename() : normal.parent_path().filename()) == kDataFolderName;
    if (!named_ours || fs::is_symlink(root, ec) || !fs::is_regular_file(root / kAppDbName, ec))
        return tl::unexpected("not the program's own data folder: " + root.string());
    return {};
}

std::unique_lock<std::mutex> reset_application(const AppState& state) {
    // Taken before the backup, so that no profile switch holding this lock comes between the
    // copies, the plan and the closing.
    std::unique_lock guard(state.profile_switch_lock());
    if (auto folder = pre_reset_safety_backup(state))
        log::info(kResetLogTarget,
                  "reset_app: pre-reset safety backup written; re-importable via the profile importer",
                  {{"dir", folder->string()}});
    const fs::path data_root = state.paths().data_root();
    const auto plan = plan_relocated_cleanup(state);
    close_databases(state);
    if (!plan.empty()) {
        if (auto removed = base::run_blocking_task([&] { remove_relocated_caches(plan); }); !removed)
            log::error(kResetLogTarget, "relocated-cache removal task failed during reset", {{"err", removed.error()}});
    }
    remove_data_root(data_root);
    return guard;
}

}  // namespace larkspin::maintenance

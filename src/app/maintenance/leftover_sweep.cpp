#include "app/maintenance/leftover_sweep.hpp"

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/maintenance/profile_rows.hpp"
#include "app/profiles/archive/archive_writer.hpp"
#include "app/profiles/archive/pending_exports.hpp"
#include "app/state/app_state.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/process_alive.hpp"
#include "core/base/regular_file.hpp"
#include "core/base/thread_name.hpp"
#include "core/db/single_value.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"
#include "core/tagio/temp_copy.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::maintenance::leftovers {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLeftoverLogTarget = "larkspin::maintenance::leftovers";
constexpr std::string_view kRemovedExportCopy = "removed the database copy of an interrupted export";
constexpr std::string_view kRemovedExportPartial = "removed the unfinished archive of an interrupted export";
constexpr std::string_view kRemovedTagCopy = "removed the temporary copy of an interrupted tag write";
constexpr std::string_view kNotRemoved = "a leftover of interrupted work could not be removed";
constexpr std::string_view kLibraryFolders = "SELECT path FROM library_folder WHERE path NOT LIKE 'lsnet://%'";
constexpr std::string_view kSweepThreadName = "larkspin-leftover-sweep";

// A name made by this process is work in progress; one made by a process that
// still runs may be too (another instance writing into a shared folder).
bool writer_has_ended(pid_t pid) { return pid != ::getpid() && !base::process_may_be_running(pid); }

void remove_leftover(const fs::path& path, std::string_view message, SweepCount& count) {
    std::error_code ec;
    if (fs::remove(path, ec) && !ec) {
        ++count.removed;
        log::info(kLeftoverLogTarget, message, {{"path", path.string()}});
        return;
    }
    ++count.failed;
    log::warn(kLeftoverLogTarget, kNotRemoved, {{"path", path.string()}, {"err", ec.message()}});
}

// Regular files of `folder` (not below it) whose name `matches`.
template <class Matches>
void sweep_folder(const fs::path& folder, Matches&& matches, std::string_view message, SweepCount& count) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (matches(it->path().filename().string()) && base::is_regular_file_itself(it->path()))
            found.push_back(it->path());
    }
    for (const auto& path : found) remove_leftover(path, message, count);
}

std::optional<std::vector<std::string>> folders_in(const fs::path& database) {
    auto conn = db::SqliteConnection::open_existing(database);
    if (!conn) return std::nullopt;
    auto stmt = (*conn)->prepare(kLibraryFolders);
    if (!stmt) return std::nullopt;
    std::vector<std::string> paths;
    if (!db::append_text_column(*stmt, paths)) return std::nullopt;
    return paths;
}

}  // namespace

SweepCount sweep_export_leftovers(const AppState& state) {
    SweepCount count;
    const auto profiles = list_profiles(state.app_pool());
    if (!profiles) {
        log::warn(kLeftoverLogTarget, "profiles could not be listed; export copies stay",
                  {{"err", profiles.error().message}});
    } else {
        for (const auto& profile : *profiles)
            sweep_folder(state.paths().profile_dir(profile.id), profiles::archive::is_database_copy_name,
                         kRemovedExportCopy, count);
    }
    for (const auto& target : profiles::archive::take_unfinished_exports(state.paths().data_root())) {
        const auto is_ended_partial = [&target](const std::string& name) {
            const auto writer = atomic_write::partial_writer(target, name);
            return writer && writer_has_ended(*writer);
        };
        sweep_folder(target.parent_path(), is_ended_partial, kRemovedExportPartial, count);
    }
    return count;
}

std::vector<fs::path> library_folders_of_all_profiles(const AppState& state) {
    std::vector<fs::path> folders;
    const auto profiles = list_profiles(state.app_pool());
    if (!profiles) return folders;
    for (const auto& profile : *profiles) {
        const fs::path database = state.paths().profile_db_path(profile.id);
        std::error_code ec;
        if (!fs::exists(database, ec)) continue;
        const auto paths = folders_in(database);
        if (!paths) {
            log::warn(kLeftoverLogTarget, "the library folders of a profile could not be read; they are not swept",
                      {{"profile_id", profile.id}});
            continue;
        }
        folders.insert(folders.end(), paths->begin(), paths->end());
    }
    return folders;
}

SweepCount sweep_tag_copies(const std::vector<fs::path>& folders, std::stop_token stop) {
    SweepCount count;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<fs::path> found;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (stop.stop_requested()) return count;
            const auto writer = tagio::temp_copy_writer(it->path().filename().string());
            if (writer && writer_has_ended(*writer) && base::is_regular_file_itself(it->path()))
                found.push_back(it->path());
        }
        for (const auto& path : found) remove_leftover(path, kRemovedTagCopy, count);
    }
    return count;
}

LibrarySweep::LibrarySweep(std::shared_ptr<const AppState> state)
    : thread_([state = std::move(state)](std::stop_token stop) {
          base::set_current_thread_name(kSweepThreadName);
          const auto folders = library_folders_of_all_profiles(*state);
          const auto count = sweep_tag_copies(folders, stop);
          log::info(kLeftoverLogTarget, "library folders swept for leftovers",
                     {{"folders", static_cast<std::uint64_t>(folders.size())},
                      {"removed", count.removed},
                      {"failed", count.failed},
                      {"stopped", stop.stop_requested()}});
      }) {}

LibrarySweep::~LibrarySweep() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void sweep_at_start(const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    const auto exports = sweep_export_leftovers(*state);
    if (exports.removed + exports.failed > 0)
        log::info(kLeftoverLogTarget, "export leftovers swept",
                  {{"removed", exports.removed}, {"failed", exports.failed}});
    if (app.state) app.state->manage(std::make_shared<LibrarySweep>(state));
}

}  // namespace larkspin::maintenance::leftovers

/*
 * Deletes what interrupted work left on disk, in two passes. sweep_at_start clears the export
 * leftovers on the calling thread, then creates a LeftoverSweep whose thread reads the library
 * folders from the profiles' databases, sweeps the plan's places and finally sweeps those library
 * folders. Each folder is walked to the end before anything in it is removed, so removals never
 * disturb a running directory iterator. The thread records its progress in an Outcome, which the
 * destructor reads after the join to log what a stopped walk left unsaid.
 */
#include "app/maintenance/leftover_sweep.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "app/maintenance/profile_rows.hpp"
#include "app/profiles/archive/archive_writer.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/pending_exports.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/program_stop.hpp"
#include "core/base/process_alive.hpp"
#include "core/base/regular_file.hpp"
#include "core/base/thread_name.hpp"
#include "core/base/thread_priority.hpp"
#include "core/db/single_value.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::maintenance::leftovers {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLeftoverLogTarget = "larkspin::maintenance::leftovers";
constexpr std::string_view kRemovedExportCopy = "removed the database copy of an interrupted export";
constexpr std::string_view kRemovedExportPartial = "removed the unfinished file of an interrupted export";
constexpr std::string_view kNotRemoved = "a leftover of interrupted work could not be removed";
constexpr std::string_view kLibraryFolders = "SELECT path FROM library_folder WHERE path NOT LIKE 'lsnet://%'";
constexpr std::string_view kSweepThreadName = "larkspin-leftover-sweep";

// A name made by this process is work in progress; one made by a process that
// still runs may be too (another instance writing into a shared folder).
bool writer_has_ended(pid_t pid) { return pid != ::getpid() && !base::process_may_be_running(pid); }

// Counts a removal only when something was deleted without an error; any other result is logged as
// a warning and counted as failed, and the sweep goes on.
void remove_leftover(const fs::path& path, std::string_view message, bool folder, SweepCount& count) {
    std::error_code ec;
    // On an error remove_all returns the largest integer, which also passes "> 0", so the check of
    // ec below is needed to tell failure from success.
    const bool removed = folder ? fs::remove_all(path, ec) > 0 : fs::remove(path, ec);
    if (removed && !ec) {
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
    // Collected first and removed after the loop, because whether an iterator still shows entries
    // deleted during the walk is unspecified.
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (matches(it->path().filename().string()) && base::is_regular_file_itself(it->path()))
            found.push_back(it->path());
    }
    for (const auto& path : found) remove_leftover(path, message, false, count);
}

// None means the database could not be opened or queried; an empty list means a readable profile
// without local folders. The caller warns about the first and still keeps the database of the
// second.
std::optional<std::vector<std::string>> folders_in(const fs::path& database) {
    auto conn = db::SqliteConnection::open_existing(database);
    if (!conn) return std::nullopt;
    auto stmt = (*conn)->prepare(kLibraryFolders);
    if (!stmt) return std::nullopt;
    std::vector<std::string> paths;
    if (!db::append_text_column(*stmt, paths)) return std::nullopt;
    return paths;
}

void add_to(SweepCount& total, const SweepCount& more) {
    total.removed += more.removed;
    total.failed += more.failed;
}

// A leftover waiting for removal. `removed` is a view of the kind's log line, so the text behind
// the kind must outlive the sweep.
struct Found {
    fs::path path;
    std::string_view removed;
    bool folder = false;
};

// symlink_status looks at the entry itself, so a link to a folder does not count as a folder, and
// neither does a path whose status cannot be read.
bool is_folder_itself(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// A time that cannot be read counts as not written before, which keeps the file.
bool written_before(const fs::path& path, fs::file_time_type began) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    return !ec && written < began;
}

// The kind `path` is a dead leftover of, if any.
const LeftoverKind* dead_leftover(const fs::path& path, const std::vector<LeftoverKind>& kinds,
                                  fs::file_time_type began) {
    const std::string name = path.filename().string();
    for (const auto& kind : kinds) {
        // A kind that matches the name but fails the type or age test does not end the search; a
        // later kind may still claim the path.
        const auto match = kind.match(name);
        if (!match) continue;
        if (kind.folder ? !is_folder_itself(path) : !base::is_regular_file_itself(path)) continue;
        // A process id in the name decides alone, whatever the file's age. Without one the time
        // decides: with a sweep begun at 10:00:00, a file written at 09:59:59 goes and one written
        // at 10:00:05 stays.
        const bool dead = match->writer ? writer_has_ended(*match->writer) : written_before(path, began);
        if (dead) return &kind;
    }
    return nullptr;
}

// Compares names before asking for the file status, so the disk is touched only for a name on the
// list.
bool is_noted(const fs::path& path, const LeftoverPlace& place) {
    if (place.noted.empty()) return false;
    const std::string name = path.filename().string();
    return std::find(place.noted.begin(), place.noted.end(), name) != place.noted.end() && is_folder_itself(path);
}

// Serves both the flat and the recursive iterator. The caller builds the iterator with an error
// code, and one that could not be opened equals the end iterator, so the loop body never runs for
// it.
template <class Iterator>
void collect_leftovers(Iterator it, const LeftoverPlace& place, fs::file_time_type began, std::stop_token stop,
                       std::vector<Found>& found, std::vector<fs::path>* noted) {
    std::error_code ec;
    for (; !ec && it != Iterator(); it.increment(ec)) {
        if (stop.stop_requested()) return;
        const fs::path& path = it->path();
        const LeftoverKind* kind = dead_leftover(path, place.kinds, began);
        if (kind != nullptr) found.push_back({path, kind->removed, kind->folder});
        // A folder that is itself a leftover is not handed back, since it is about to be removed.
        if (noted != nullptr && kind == nullptr && is_noted(path, place)) noted->push_back(path);
        // Only the recursive iterator has disable_recursion_pending, so this part must not be
        // compiled for the flat one.
        if constexpr (std::is_same_v<Iterator, fs::recursive_directory_iterator>) {
            const bool skipped = std::find(place.skipped.begin(), place.skipped.end(), path) != place.skipped.end();
            // A leftover folder goes with its contents; entering it would collect paths that are
            // already gone when their turn comes, and count them as failed. Skipped folders are
            // compared as whole paths, so they must be spelled as the walk builds them, starting
            // with the place's folder.
            if (kind != nullptr || skipped) it.disable_recursion_pending();
        }
    }
}

}  // namespace

SweepCount sweep_export_leftovers(const AppState& state) {
    SweepCount count;
    // A failed listing costs just the database copies; the recorded export targets below are swept
    // either way.
    const auto profiles = list_profiles(state.app_pool());
    if (!profiles) {
        log::warn(kLeftoverLogTarget, "profiles could not be listed; export copies stay",
                  {{"err", profiles.error().message}});
    } else {
        for (const auto& profile : *profiles)
            sweep_folder(state.paths().profile_dir(profile.id), profiles::archive::is_database_copy_file_name,
                         kRemovedExportCopy, count);
    }
    for (const auto& target : storage::take_unfinished_exports(state.paths().data_root())) {
        const auto is_ended_partial = [&target](const std::string& name) {
            // Two tests must hold: the name is a partial of this very target, and the process
            // named in it has ended. Other files in the target's folder stay.
            const auto writer = atomic_write::partial_writer(target, name);
            return writer && writer_has_ended(*writer);
        };
        sweep_folder(target.parent_path(), is_ended_partial, kRemovedExportPartial, count);
    }
    return count;
}

LibraryFolders library_folders_of_all_profiles(const AppState& state, std::stop_token stop) {
    LibraryFolders found;
    const auto profiles = list_profiles(state.app_pool());
    if (!profiles) return found;
    for (const auto& profile : *profiles) {
        if (stop.stop_requested()) return found;
        const fs::path database = state.paths().profile_db_path(profile.id);
        std::error_code ec;
        // A profile without a database file is passed over without the warning below.
        if (!fs::exists(database, ec)) continue;
        const auto paths = folders_in(database);
        if (!paths) {
            log::warn(kLeftoverLogTarget, "the library folders of a profile could not be read; they are not swept",
                      {{"profile_id", profile.id}});
            continue;
        }
        // Kept even when the profile lists no folder, because the visits are given the databases
        // of all readable profiles.
        found.databases.push_back(database);
        for (const auto& path : *paths)
            if (fs::path(path).is_absolute()) found.folders.emplace_back(path);
    }
    return found;
}

SweepCount sweep_place(const LeftoverPlace& place, fs::file_time_type began, std::stop_token stop,
                       std::vector<fs::path>* noted) {
    std::vector<Found> found;
    std::error_code ec;
    if (place.below) {
        collect_leftovers(
            fs::recursive_directory_iterator(place.folder, fs::directory_options::skip_permission_denied, ec), place,
            began, stop, found, noted);
    } else {
        collect_leftovers(fs::directory_iterator(place.folder, ec), place, began, stop, found, noted);
    }
    SweepCount count;
    for (const auto& leftover : found) {
        // A stop during the walk is still set here, so a list that was cut short leads to no
        // removal at all.
        if (stop.stop_requested()) break;
        remove_leftover(leftover.path, leftover.removed, leftover.folder, count);
    }
    return count;
}

// What the walk did, in its two log lines. Each part logs its own line as it
// ends; a part that the stop cut short leaves its line to the joiner, so that
// nothing the walk does after the stop waits for its share of the processor.
struct LeftoverSweep::Outcome {
    // Set before the thread starts; the other fields are filled in by the thread as it goes.
    std::uint64_t places = 0;
    SweepCount own;
    bool own_logged = false;
    std::uint64_t folders = 0;
    SweepCount library;
    bool library_logged = false;
};

namespace {

// Runs each visit whose name equals the folder's own name, so two visits for one name both see the
// folder.
void settle_noted(const std::vector<LibraryVisit>& visits, const fs::path& folder,
                  const std::vector<fs::path>& databases, fs::file_time_type began) {
    for (const auto& visit : visits)
        if (folder.filename() == visit.folder_name) visit.settle(folder, databases, began);
}

void log_program_folders(const LeftoverSweep::Outcome& o, bool stopped) {
    log::info(kLeftoverLogTarget, "program folders swept for leftovers",
              {{"places", o.places}, {"removed", o.own.removed}, {"failed", o.own.failed}, {"stopped", stopped}});
}

void log_library_folders(const LeftoverSweep::Outcome& o, bool stopped) {
    log::info(kLeftoverLogTarget, "library folders swept for leftovers",
              {{"folders", o.folders},
               {"removed", o.library.removed},
               {"failed", o.library.failed},
               {"stopped", stopped}});
}

}  // namespace

// The members are built in declaration order, which this relies on: the outcome exists before the
// thread that refers to it, and the thread before the stop callback that points at it. The number
// of places is read before the plan is moved into the thread.
LeftoverSweep::LeftoverSweep(std::shared_ptr<const AppState> state, LeftoverPlan plan, fs::file_time_type began)
    : outcome_(std::make_unique<Outcome>(Outcome{.places = plan.places.size()})),
      thread_([state = std::move(state), plan = std::move(plan), began, &o = *outcome_](std::stop_token stop) {
          base::set_current_thread_name(kSweepThreadName);
          // The few reads of the profiles' databases come first, at the
          // start-up's own priority: at the background's, on a busy core, a
          // stop could wait for them for seconds.
          const auto library = library_folders_of_all_profiles(*state, stop);
          // Recorded before the first stop check, so the destructor's line gives the number of
          // folders found even when none was swept.
          o.folders = library.folders.size();
          // It walks whole libraries; the start-up's own work comes first.
          base::lower_current_thread_to_background();
          for (const auto& place : plan.places) {
              if (stop.stop_requested()) return;
              add_to(o.own, sweep_place(place, began, stop));
          }
          // Checked again because a stop may have cut the last place short; without this the line
          // would say "stopped" false for an unfinished sweep.
          if (stop.stop_requested()) return;
          log_program_folders(o, false);
          o.own_logged = true;
          std::vector<std::string_view> visited;
          // These are views into the plan, which the thread's own closure keeps alive for the
          // whole walk.
          for (const auto& visit : plan.library_visits) visited.push_back(visit.folder_name);
          for (const auto& folder : library.folders) {
              if (stop.stop_requested()) return;
              std::vector<fs::path> noted;
              add_to(o.library,
                     sweep_place(LeftoverPlace{folder, plan.library_kinds, true, {}, visited}, began, stop, &noted));
              // Settled only now that the iterator over this library folder is done, so a visit
              // may change the tree beneath it.
              for (const auto& found : noted) {
                  if (stop.stop_requested()) return;
                  settle_noted(plan.library_visits, found, library.databases, began);
              }
          }
          if (stop.stop_requested()) return;
          log_library_folders(o, false);
          o.library_logged = true;
      }) {
    // The walk hears the program's stop as the exit begins, not only when the
    // exit drops this object, so it ends while the rest of the exit runs.
    on_program_stop_.emplace(base::program_stop_token(), StopWalk{&thread_});
}

// The callback goes first: its destruction waits for a call running on another thread, so nothing
// can reach thread_ through it afterwards. The join must come before the outcome is read, since
// the thread writes it without a lock. After a stop in the middle of the library folders
// own_logged is already true, so just the library line is added here, with "stopped" true.
LeftoverSweep::~LeftoverSweep() {
    on_program_stop_.reset();
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    if (!outcome_->own_logged) log_program_folders(*outcome_, true);
    if (!outcome_->library_logged) log_library_folders(*outcome_, true);
}

void sweep_at_start(const framework::AppHandle& app, const std::shared_ptr<AppState>& state, LeftoverPlan plan) {
    // Taken first: a name without a process id counts as a leftover only when it
    // was written before this, when nothing of this process could be writing it.
    const auto began = fs::file_time_type::clock::now();
    // Runs to its end before the thread is created, so the two passes never work at the same time.
    const auto exports = sweep_export_leftovers(*state);
    // Silent when there was nothing to remove, unlike the thread's two lines, which appear at zero
    // as well.
    if (exports.removed + exports.failed > 0)
        log::info(kLeftoverLogTarget, "export leftovers swept",
                  {{"removed", exports.removed}, {"failed", exports.failed}});
    // The managed state owns the sweep and with it the thread; without a managed state no walk is
    // started.
    if (app.state) app.state->manage(std::make_shared<LeftoverSweep>(state, std::move(plan), began));
}

}  // namespace larkspin::maintenance::leftovers

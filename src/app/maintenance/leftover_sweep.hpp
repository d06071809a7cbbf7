#pragma once
// Removing at start-up what killed work of this program left behind, by the
// exact names its writers give their partial and temporary files:
// - now, before any command can start an export: the database copies of exports,
//   "export-<uuid>.tmp", with the files the database engine kept beside them
//   ("-wal", "-shm", "-journal"), in the profile folders, and the partials beside the
//   targets that the record of unfinished exports still names;
// - then, on a thread of its own, the places and kinds the start-up lists (the
//   program's own folders, the folders of the desktop entry, the bridge and the
//   program, the backups folder) and the library folders of every profile, whose
//   folders of the names the plan's visits give are handed to those visits.
// A name that carries a process id goes only when that id is not this process's
// and names no running process, so a write of another program instance (another
// user's, in a shared music folder) is never touched. A name without one goes
// only when it was last written before the sweep began, so no write this process
// started since is touched, and no other instance of the program can be writing
// in these folders meanwhile. Each removal is logged at info with its path.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::maintenance::leftovers {

struct SweepCount {
    std::uint64_t removed = 0;
    std::uint64_t failed = 0;  // leftovers found that could not be removed (logged)
};

// What a leftover's name says of its writer.
struct LeftoverMatch {
    // The process that wrote it; none when the name carries no process id.
    std::optional<pid_t> writer;
};

// One kind of leftover: the names of that kind, and the line logged with the
// path of each one removed.
struct LeftoverKind {
    std::string_view removed;
    std::function<std::optional<LeftoverMatch>(std::string_view name)> match;
    bool folder = false;  // a folder, removed with all it holds; otherwise a regular file
};

// A folder to sweep and the kinds it may hold.
struct LeftoverPlace {
    std::filesystem::path folder;
    std::vector<LeftoverKind> kinds;
    bool below = false;                          // every folder below it too (links are never followed)
    std::vector<std::filesystem::path> skipped;  // folders below it that are not entered
    std::vector<std::string_view> noted;         // names of folders below it that the sweep hands back
};

// Interrupted work that is settled rather than removed: each folder of exactly
// `folder_name` below a library folder is handed to `settle`, with the database
// of every profile and the time the sweep began, once that library folder has
// been swept.
struct LibraryVisit {
    std::string_view folder_name;
    std::function<void(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& databases,
                       std::filesystem::file_time_type began)>
        settle;
};

// What the sweep thread looks at: the places, then every local library folder of
// every profile (read from the profiles' databases on that thread) for
// `library_kinds` and `library_visits`, everything below each.
struct LeftoverPlan {
    std::vector<LeftoverPlace> places;
    std::vector<LeftoverKind> library_kinds;
    std::vector<LibraryVisit> library_visits;
};

// The export leftovers of every profile and of every unfinished export. Export
// copies carry no process id: this must run before any command or backup can
// start an export, while the single-instance lock keeps every other process of
// ours away from this data folder. Blocking; a listing of each profile folder
// and of each recorded target's folder.
SweepCount sweep_export_leftovers(const AppState& state);

// The local library folders of every profile, read from their databases, and
// those databases; a profile whose database cannot be read is logged and
// skipped, and a folder that is no absolute path (stored so by an older version)
// is never walked. A stop ends the reads before the next profile. Blocking.
struct LibraryFolders {
    std::vector<std::filesystem::path> folders;
    std::vector<std::filesystem::path> databases;
};
LibraryFolders library_folders_of_all_profiles(const AppState& state, std::stop_token stop);

// Removes the leftovers of `place` whose writer has ended, or that carry no
// writer and were last written before `began`; stops early when `stop` is
// requested, at the next entry or the next removal (the next start removes the
// rest). A folder that cannot be listed is skipped, and so are sub-folders
// that cannot be read. The folders below it named as the place's `noted` are
// added to `noted` when given. Blocking.
SweepCount sweep_place(const LeftoverPlace& place, std::filesystem::file_time_type began, std::stop_token stop,
                       std::vector<std::filesystem::path>* noted = nullptr);

// Owns the thread ("larkspin-leftover-sweep") that reads the library folders of
// every profile, then, at background priority, sweeps the plan's places and
// those folders after start-up, logging one line for each of the two. The
// program's stop (base::program_stop_token) or dropping it stops the walk;
// dropping it joins the thread and logs the lines a stopped walk left out.
// `began` is when the start-up sweep began.
class LeftoverSweep {
public:
    LeftoverSweep(std::shared_ptr<const AppState> state, LeftoverPlan plan, std::filesystem::file_time_type began);
    ~LeftoverSweep();
    LeftoverSweep(const LeftoverSweep&) = delete;
    LeftoverSweep& operator=(const LeftoverSweep&) = delete;

    struct Outcome;

private:
    struct StopWalk {
        std::jthread* thread;
        void operator()() const { thread->request_stop(); }
    };
    std::unique_ptr<Outcome> outcome_;  // the thread's until it is joined
    std::jthread thread_;
    std::optional<std::stop_callback<StopWalk>> on_program_stop_;
};

// The one start-up call: the export leftovers now, then `plan` on a
// LeftoverSweep that the managed state keeps until the exit.
void sweep_at_start(const framework::AppHandle& app, const std::shared_ptr<AppState>& state, LeftoverPlan plan);

}  // namespace larkspin::maintenance::leftovers

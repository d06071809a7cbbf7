#pragma once
// Removing at start-up what killed work of this program left behind:
// - the database copies of exports, "export-<uuid>.tmp", in the profile folders;
// - the unfinished archives of exports, "<stem>.<pid>-<n>.larkspin.partial",
//   beside the targets that the record of running exports still names;
// - the copies of tag rewrites, ".<name>.<pid>.<n>.ls-tmp", in the library
//   folders of every profile.
// Only these exact shapes go. A name carrying a process id goes only when that id
// is not this process's and names no running process, so a write of another
// program instance (another user's, in a shared music folder) is never touched.
// Each removal is logged at info.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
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

// The export leftovers of every profile and of every unfinished export. Export
// copies carry no process id: this must run before any command or backup can
// start an export, while the single-instance lock keeps every other process of
// ours away from this data folder. Blocking; a listing of each profile folder
// and of each recorded target's folder.
SweepCount sweep_export_leftovers(const AppState& state);

// The local library folders of every profile, read from their databases; a
// profile whose database cannot be read is logged and skipped. Blocking.
std::vector<std::filesystem::path> library_folders_of_all_profiles(const AppState& state);

// The tag rewrites' copies anywhere below `folders` (symbolic links are not
// followed, unreadable sub-folders are skipped), until `stop` is requested.
// Blocking.
SweepCount sweep_tag_copies(const std::vector<std::filesystem::path>& folders, std::stop_token stop);

// Owns the thread ("larkspin-leftover-sweep") that reads the library folders and
// sweeps them after start-up; dropping it stops the walk and joins the thread.
class LibrarySweep {
public:
    explicit LibrarySweep(std::shared_ptr<const AppState> state);
    ~LibrarySweep();
    LibrarySweep(const LibrarySweep&) = delete;
    LibrarySweep& operator=(const LibrarySweep&) = delete;

private:
    std::jthread thread_;
};

// The one start-up call: the export leftovers now, then the library folders on a
// LibrarySweep that the managed state keeps until the exit.
void sweep_at_start(const framework::AppHandle& app, const std::shared_ptr<AppState>& state);

}  // namespace larkspin::maintenance::leftovers

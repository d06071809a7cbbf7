#pragma once
// The file work of a cache move: the plan of what the copy will create, the copy
// of every cache folder into the new root with progress and cancellation, and the
// roll-back that removes only what the move itself created. Blocking: run on a
// blocking worker.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "app/storage/sizes.hpp"

namespace larkspin {
class TaskHandle;
}

namespace larkspin::maintenance {

// One cache folder of the root in use and where it goes under the new root.
struct CacheCopyItem {
    std::string label;  // "metadata_artwork", "profiles/3/artwork", ...
    std::filesystem::path source;
    std::filesystem::path target;
};

// What the copy will do and what a roll-back needs to undo exactly that.
struct CacheCopyPlan {
    std::vector<CacheCopyItem> items;
    std::vector<bool> target_existed;  // one per item, before the copy
    // Missing folders strictly inside `requested` on the way up from the targets,
    // each once, deepest first (equal depths in the order found).
    std::vector<std::filesystem::path> created_folders;
    std::filesystem::path requested;
    bool root_existed = false;
    bool marker_existed = false;
    bool claimed = false;  // the requested root is not the data root, so it was marked
};

struct CacheCopyOutcome {
    enum class Kind { Done, Cancelled, Failed };
    Kind kind = Kind::Done;
    std::string message;  // for Failed
};

// Pairs each source folder with `requested` joined with its label and records
// what exists now. The three flags are the caller's, taken before it touched
// `requested`.
CacheCopyPlan plan_cache_copy(const std::vector<storage::sizes::CacheFolder>& sources,
                              const std::filesystem::path& requested, bool root_existed, bool marker_existed,
                              bool claimed);

// Counts the files, reports 0 of total, then copies item by item; the task's
// progress stays below the total (the caller ends the task). Stops at the first
// failing item with "copying <label> to <target> failed: <error>".
CacheCopyOutcome copy_cache_folders(const std::vector<CacheCopyItem>& items, TaskHandle* task,
                                const std::atomic<bool>& cancel);

// Removes the targets that did not exist before, then the created folders and the
// new root when empty, and the marker this move wrote unless a target could not
// be removed (then the folder still counts as the program's own). Never fails.
void roll_back_move(const CacheCopyPlan& plan);

}  // namespace larkspin::maintenance

/*
 * Plans, performs and undoes the copying of cache folders into a new root. The plan has to be made
 * before the copy, because it records which targets and parent folders already exist, and the
 * roll-back relies on that record alone to tell the move's own files from older ones. The copy
 * itself undoes nothing when it fails or is cancelled; the caller passes the plan to the roll-back
 * for that.
 */
#include "app/maintenance/cache_copy.hpp"

#include <algorithm>
#include <system_error>

#include "app/maintenance/cache_location.hpp"
#include "app/storage/location.hpp"
#include "app/storage/cache_move_progress.hpp"
#include "app/storage/measure.hpp"
#include "app/storage/root.hpp"
#include "app/tasks/registry.hpp"
#include "core/io/copy_tree.hpp"
#include "core/text/path_relate.hpp"

namespace larkspin::maintenance {

namespace fs = std::filesystem;

namespace {

bool strictly_inside(const fs::path& folder, const fs::path& root) {
    return paths::relate(folder.native(), root.native()) == paths::kFirstInsideSecond;
}

std::size_t depth_of(const fs::path& path) { return static_cast<std::size_t>(std::distance(path.begin(), path.end())); }

// Walks up from each target until it reaches `requested`, which is not strictly inside itself and
// so ends the loop. For /new/profiles/3/artwork it tests /new/profiles/3, then /new/profiles;
// targets that share a parent add it once.
std::vector<fs::path> missing_parents(const std::vector<CacheCopyItem>& items, const fs::path& requested) {
    std::vector<fs::path> created;
    for (const auto& item : items) {
        for (fs::path folder = item.target.parent_path(); strictly_inside(folder, requested);
             folder = folder.parent_path()) {
            if (storage::location::path_exists(folder)) continue;
            if (std::find(created.begin(), created.end(), folder) == created.end()) created.push_back(folder);
        }
    }
    // A folder can be removed only once it is empty, so /new/profiles/3 (four path components) has
    // to come before /new/profiles (three).
    std::stable_sort(created.begin(), created.end(),
                     [](const fs::path& a, const fs::path& b) { return depth_of(a) > depth_of(b); });
    return created;
}

void remove_if_empty(const fs::path& folder) {
    std::error_code ec;
    fs::remove(folder, ec);  // removes only an empty folder; anything else stays
}

}  // namespace

CacheCopyPlan plan_cache_copy(const std::vector<storage::sizes::CacheFolder>& sources, const fs::path& requested,
                              bool root_existed, bool marker_existed, bool claimed) {
    CacheCopyPlan plan;
    plan.requested = requested;
    plan.root_existed = root_existed;
    plan.marker_existed = marker_existed;
    plan.claimed = claimed;
    for (const auto& source : sources) {
        CacheCopyItem item{source.name, source.folder, requested / source.name};
        // Pushed in step with `items`, since the roll-back matches the two lists by index.
        plan.target_existed.push_back(storage::location::path_exists(item.target));
        plan.items.push_back(std::move(item));
    }
    plan.created_folders = missing_parents(plan.items, requested);
    return plan;
}

CacheCopyOutcome copy_cache_folders(const std::vector<CacheCopyItem>& items, TaskHandle* task,
                                const std::atomic<bool>& cancel) {
    cache_move::CopyProgress progress;
    progress.task = task;
    // Counted up front over all the items, so the total stays fixed while the copy reports against
    // it.
    for (const auto& item : items) progress.total += storage::count_files(item.source);
    cache_move::report_start(progress);

    const auto on_file = [&progress] { cache_move::copy_progress(progress); };
    // The registry marks the task before it runs the hook that sets the flag;
    // asking both stops at the very next entry after a cancel from the task list.
    const auto cancelled = [&cancel, task] { return cancel.load() || (task != nullptr && task->is_cancelled()); };
    for (const auto& item : items) {
        auto copied = fs_util::copy_tree(item.source, item.target, cancelled, on_file);
        if (!copied) {
            return {CacheCopyOutcome::Kind::Failed, "copying " + item.label + " to " + path_text(item.target) +
                                                        " failed: " + copied.error().message};
        }
        if (copied->cancelled) return {CacheCopyOutcome::Kind::Cancelled, {}};
    }
    // Catches a cancel that arrives after the last entry was copied, or when there are no items;
    // without it the caller would go on to stage the move.
    if (cancelled()) return {CacheCopyOutcome::Kind::Cancelled, {}};
    return {};
}

void roll_back_move(const CacheCopyPlan& plan) {
    bool complete = true;
    const std::size_t flagged = std::min(plan.items.size(), plan.target_existed.size());
    for (std::size_t i = 0; i < flagged; ++i) {
        // A target that was there before stays, together with anything the copy has put into it.
        if (plan.target_existed[i]) continue;
        std::error_code ec;
        fs::remove_all(plan.items[i].target, ec);
        // A target the copy never reached is no failure, so it does not keep the marker in place.
        if (ec && ec != std::errc::no_such_file_or_directory) complete = false;
    }
    for (const auto& folder : plan.created_folders) remove_if_empty(folder);
    // The marker goes before the root is tried below, because a root that still holds it is not
    // empty and would stay.
    if (plan.claimed && !plan.marker_existed && complete) {
        std::error_code ec;
        fs::remove(plan.requested / storage::root::kMarkerName, ec);
    }
    if (!plan.root_existed) remove_if_empty(plan.requested);
}

}  // namespace larkspin::maintenance

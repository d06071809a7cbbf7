#pragma once
// The walk of an apply or an undo over its files, one after the other: before
// each file the task's progress is set, folder scans are waited for (a cancel
// from the task list is seen there), and the run's profile is looked up again,
// so a profile switch stops the run before it writes into another profile.
// Blocking.
#include <cstddef>
#include <vector>

#include "app/library/tag_workshop/engine_context.hpp"
#include "app/library/tag_workshop/file_steps.hpp"
#include "app/tasks/registry.hpp"

namespace larkspin::tag_workshop {

// What handling one file tells the walk.
enum class FileNext { Go, Stop };

enum class WalkEnd {
    Finished,     // every file was handled
    Cancelled,    // the task was cancelled before a file
    ProfileLost,  // the run's profile is no longer the active one
    Stopped,      // the handler stopped the walk
};

// Calls `handle(item, repo)` for each item in order, with the repository of the
// run's profile held for that item. `task` may be null.
template <class Item, class Handle>
WalkEnd walk_files(const engine::EngineContext& context, TaskHandle* task, const std::vector<Item>& items,
                   Handle&& handle) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (task) task->set_progress(i, items.size());
        if (!wait_for_scans(task)) return WalkEnd::Cancelled;
        auto repo = engine::profile_repo(context);
        if (!repo) return WalkEnd::ProfileLost;
        if (handle(items[i], *repo) == FileNext::Stop) return WalkEnd::Stopped;
    }
    return WalkEnd::Finished;
}

}  // namespace larkspin::tag_workshop

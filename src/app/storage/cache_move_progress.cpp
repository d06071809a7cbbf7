/*
 * Turns a running count of copied files into task progress, doing nothing visible without a task.
 */
#include "app/storage/cache_move_progress.hpp"

#include <algorithm>

#include "app/tasks/registry.hpp"

namespace larkspin::cache_move {

void report_start(const CopyProgress& progress) {
    if (progress.task != nullptr) progress.task->set_progress(0, progress.total);
}

void copy_progress(CopyProgress& progress) {
    const std::uint64_t copied = progress.copied.fetch_add(1) + 1;
    if (progress.task == nullptr) return;
    // With a total of 5, the fifth file reports 4; a total of 0 must not wrap around.
    const std::uint64_t below_total = progress.total == 0 ? 0 : progress.total - 1;
    progress.task->set_progress(std::min(copied, below_total), progress.total);
}

}  // namespace larkspin::cache_move

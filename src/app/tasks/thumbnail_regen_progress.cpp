#include "app/tasks/thumbnail_regen_progress.hpp"

#include <utility>

namespace larkspin::tasks::thumbnails {

RegenProgress RegenProgress::start(std::optional<TaskHandle> task) {
    return RegenProgress(std::make_shared<std::atomic<std::uint32_t>>(0),
                         std::make_shared<std::optional<TaskHandle>>(std::move(task)));
}

void regen_progress(const RegenProgress& progress) {
    if (!progress.made_) return;
    const std::uint32_t made = progress.made_->fetch_add(1, std::memory_order_relaxed) + 1;
    // A total of 0 is an open total: never complete, so always the throttled update.
    if (auto& task = *progress.task_) task->set_progress(made, 0);
}

void regen_progress(RegenProgress&& progress) {
    const RegenProgress consumed = std::move(progress);
    regen_progress(consumed);
}

}  // namespace larkspin::tasks::thumbnails

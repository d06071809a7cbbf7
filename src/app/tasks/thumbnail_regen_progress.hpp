#pragma once
// The progress of one thumbnail regeneration run: how many thumbnails it has
// made again, shown on the run's task. The run makes the state once and hands a
// copy to each of its folder walks, so the count runs on from one folder to the
// next; a new run starts again at 0.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/tasks/registry.hpp"

namespace larkspin::tasks::thumbnails {

// Copies share the count and the cell holding the run's task; the task ends when
// the last copy is gone. Any thread may count through any copy at the same time:
// the count is atomic, and the task update takes only the registry's lock.
class RegenProgress {
public:
    // A run's state: count 0 and the run's task (kind thumbnails, total 0), or
    // none for a run without a task.
    static RegenProgress start(std::optional<TaskHandle> task);

    // Thumbnails made again so far in this run (0 for a moved-from copy).
    std::uint32_t made() const { return made_ ? made_->load(std::memory_order_relaxed) : 0; }

private:
    RegenProgress(std::shared_ptr<std::atomic<std::uint32_t>> made, std::shared_ptr<std::optional<TaskHandle>> task)
        : made_(std::move(made)), task_(std::move(task)) {}
    friend void regen_progress(const RegenProgress& progress);

    std::shared_ptr<std::atomic<std::uint32_t>> made_;
    std::shared_ptr<std::optional<TaskHandle>> task_;
};

// Called once after each thumbnail made again (a failed one is not counted): adds
// one and shows the new count as the task's progress with an open total, so the
// task list hears of it at most once per 250 ms. Without a task (or once it has
// left the list) only the count moves. A moved-from copy does nothing. Never fails.
void regen_progress(const RegenProgress& progress);

// The one-shot form: counts as above, then gives up these shares of the state;
// when they were the last, the task ends and leaves the list.
void regen_progress(RegenProgress&& progress);

}  // namespace larkspin::tasks::thumbnails

#pragma once
// The registry of long-running background tasks (scans, analysis, downloads...)
// that the interface lists and can ask to cancel. Cancellation is cooperative:
// the registry marks the task and runs its cancel hook; the owner polls
// TaskHandle::is_cancelled and stops by itself. A task ends when its handle is
// destroyed. The program's stop (core/base/program_stop.hpp) cancels every task
// that runs then or starts later, so none holds up the exit.
//
// "tasks:changed" carries the whole list (a JSON array of TaskEntry in start
// order): at once when a task starts, completes, is cancelled or ends; at most once
// per 250 ms (by clock::monotonic_ms) for other progress and detail updates. An
// update inside the 250 ms is dropped, not delayed. Emissions are serialised, so
// a listener of "tasks:changed" must not start, update or end a task on the
// emitting thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/tasks/task_entry.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin {

// Run at most once, when cancellation is asked while the task runs; never after
// the task ended and never under the registry's lock. Must be quick (set a flag,
// abort a request) and must not end the task itself: it runs under the task's
// gate, which ending the task also takes.
using CancelHook = std::function<void()>;

class TaskHandle;

// Shared by reference count; created once by the setup step and registered as
// managed state. Any thread may start, update, cancel or end tasks.
class TaskRegistry : public std::enable_shared_from_this<TaskRegistry> {
public:
    static constexpr std::int64_t kThrottleMs = 250;
    static constexpr std::string_view kChangedEvent = "tasks:changed";

    // Emits through `app` while it exists (held weakly: the registry itself lives
    // in the application's managed state).
    static std::shared_ptr<TaskRegistry> create(std::weak_ptr<const framework::AppHandle> app);

    // Registers a task (ids 1, 2, 3, ... for the life of the process) and emits.
    TaskHandle start(TaskKind kind, std::uint64_t total, CancelHook cancel_hook = {});

    // Asks a running task to cancel: false when there is no such task or it is
    // already cancelling; otherwise runs the hook (if the task still runs), emits
    // and returns true.
    bool cancel(std::uint64_t id);

    // The running tasks in start order.
    std::vector<TaskEntry> snapshot() const;

    // Asks every running task to cancel, as cancel() does for one.
    void cancel_all();

private:
    friend class TaskHandle;
    // True while the task runs; its lock orders a cancel hook against the task's end.
    struct Gate {
        std::mutex mutex;
        bool running = true;
    };
    struct Record {
        TaskKind kind;
        std::optional<std::string> detail;
        std::shared_ptr<Gate> gate;
        std::uint64_t current = 0;
        std::uint64_t total = 0;
        std::shared_ptr<const CancelHook> hook;  // null when the task gave none
        bool cancelling = false;
    };
    explicit TaskRegistry(std::weak_ptr<const framework::AppHandle> app) : app_(std::move(app)) {}

    // The listed form of one task, or nothing when `id` is not registered; the
    // caller holds mutex_.
    static std::optional<TaskEntry> snapshot_entry(const std::unordered_map<std::uint64_t, Record>& records,
                                                   std::uint64_t id);

    enum class Emit { Now, Throttled };
    void emit(Emit how);
    void set_progress(std::uint64_t id, std::uint64_t current, std::uint64_t total);
    void set_detail(std::uint64_t id, std::optional<std::string> detail);
    bool is_cancelled(std::uint64_t id) const;
    void finish(std::uint64_t id, const std::shared_ptr<Gate>& gate);

    std::weak_ptr<const framework::AppHandle> app_;
    // Guards order_, last_emit_ms_ and records_. Never held while a hook runs or an
    // event is emitted.
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> order_;
    std::optional<std::int64_t> last_emit_ms_;
    std::unordered_map<std::uint64_t, Record> records_;
    std::atomic<std::uint64_t> next_id_{1};
    // Taken before mutex_, held for a whole emission, so snapshots go out in order.
    std::mutex emit_mutex_;
    // Runs cancel_all on the thread that raises the program's stop.
    std::optional<std::stop_callback<std::function<void()>>> on_program_stop_;
};

// One registered task, held by its owner. Move-only; destroying it ends the task.
class TaskHandle {
public:
    TaskHandle(TaskHandle&& other) noexcept;
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    ~TaskHandle();

    std::uint64_t id() const { return id_; }

    // Stores both; emits at once when the task is complete (total > 0 and
    // current ≥ total), else throttled. Nothing when the task is gone.
    void set_progress(std::uint64_t current, std::uint64_t total);

    // Replaces the detail (none clears it); throttled.
    void set_detail(std::optional<std::string> detail);

    // For callers that may hold no handle: nothing without a handle or for an empty
    // text, else sets the text as the detail.
    static void set_detail_text(TaskHandle* handle, std::string_view text);
    static void set_detail_text(std::optional<TaskHandle>& handle, std::string_view text) {
        set_detail_text(handle ? &*handle : nullptr, text);
    }

    // Whether cancellation was asked; false once the task is gone.
    bool is_cancelled() const;

    // Ends the task now (what the destructor does). Later calls do nothing.
    void finish();

private:
    friend class TaskRegistry;
    TaskHandle(std::shared_ptr<TaskRegistry> registry, std::shared_ptr<TaskRegistry::Gate> gate, std::uint64_t id)
        : registry_(std::move(registry)), gate_(std::move(gate)), id_(id) {}

    std::shared_ptr<TaskRegistry> registry_;
    std::shared_ptr<TaskRegistry::Gate> gate_;
    std::uint64_t id_ = 0;
};

namespace tasks {

// How other subsystems start tasks: none (the hook is dropped) while no
// TaskRegistry is registered in the application's managed state; the caller
// then runs without a task entry.
std::optional<TaskHandle> start_if_managed(const framework::AppHandle& app, TaskKind kind, std::uint64_t total,
                                           CancelHook cancel_hook = {});

// A new cancel flag, false until a holder sets it; every holder shares the one
// flag, which lives as long as the last of them.
std::shared_ptr<std::atomic<bool>> new_cancel_flag();

// The cancel action of a task that watches its own shared flag: it stores true
// and never resets it; the flag stays alive as long as the action does.
CancelHook raise_cancel_flag(std::shared_ptr<std::atomic<bool>> flag);

}  // namespace tasks

}  // namespace larkspin

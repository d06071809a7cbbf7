/*
 * Keeps the running tasks in a table and sends the whole list as JSON when it changes. start adds
 * a record and returns the handle that owns it; the handle's calls find the record by id and do
 * nothing once it is erased. One mutex guards the table, a second one puts emissions in order, and
 * each task has a gate under which its cancel hook runs. Ending a task closes the gate before the
 * record goes, so no hook can start afterwards.
 */
#include "app/tasks/registry.hpp"

#include <algorithm>

#include "core/base/clock.hpp"
#include "core/base/program_stop.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin {

// Searches the enum's wire description; a value without an entry gives an empty view.
std::string_view task_kind_name(TaskKind kind) {
    for (const auto& entry : describe(wire::Tag<TaskKind>{}).entries) {
        if (entry.value == kind) return entry.name;
    }
    return {};
}

std::shared_ptr<TaskRegistry> TaskRegistry::create(std::weak_ptr<const framework::AppHandle> app) {
    // The constructor is private, so make_shared cannot be used.
    auto registry = std::shared_ptr<TaskRegistry>(new TaskRegistry(std::move(app)));
    // The callback is a member of the registry, so a strong pointer in it would be a cycle that
    // keeps the registry alive for good.
    registry->on_program_stop_.emplace(base::program_stop_token(),
                                       [weak = std::weak_ptr<TaskRegistry>(registry)] {
                                           if (const auto r = weak.lock()) r->cancel_all();
                                       });
    return registry;
}

void TaskRegistry::cancel_all() {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(mutex_);
        // Copied because cancel locks mutex_ itself and would deadlock if it were still held. A
        // task that ends after the copy just makes cancel return false.
        ids = order_;
    }
    for (const auto id : ids) (void)cancel(id);
}

TaskHandle TaskRegistry::start(TaskKind kind, std::uint64_t total, CancelHook cancel_hook) {
    // Relaxed order is enough: the counter only has to give distinct ids, and the mutex publishes
    // the record.
    const auto id = next_id_.fetch_add(1, std::memory_order_relaxed);
    auto gate = std::make_shared<Gate>();
    {
        std::lock_guard lock(mutex_);
        Record record{kind, std::nullopt, gate, 0, total, nullptr, false};
        if (cancel_hook) record.hook = std::make_shared<const CancelHook>(std::move(cancel_hook));
        records_.insert_or_assign(id, std::move(record));
        order_.push_back(id);
    }
    emit(Emit::Now);
    // A task that starts while the program stops is cancelled as it starts.
    if (base::program_stop_requested()) (void)cancel(id);
    return TaskHandle(shared_from_this(), std::move(gate), id);
}

bool TaskRegistry::cancel(std::uint64_t id) {
    std::shared_ptr<const CancelHook> hook;
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(mutex_);
        auto it = records_.find(id);
        if (it == records_.end() || it->second.cancelling) return false;
        // Set under the lock, so only one of several racing callers gets past the test above and
        // the hook cannot run twice.
        it->second.cancelling = true;
        // The shared copies keep hook and gate alive if the task ends once the lock is released.
        hook = it->second.hook;
        gate = it->second.gate;
    }
    if (hook) {
        std::lock_guard gate_lock(gate->mutex);
        // The task may have ended since the lookup; the hook is then skipped, yet the result is
        // still true.
        if (gate->running) (*hook)();
    }
    emit(Emit::Now);
    return true;
}

std::vector<TaskEntry> TaskRegistry::snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<TaskEntry> entries;
    entries.reserve(order_.size());
    // The map has no order of its own; order_ supplies the start order.
    for (const auto id : order_)
        if (auto entry = snapshot_entry(records_, id)) entries.push_back(std::move(*entry));
    return entries;
}

std::optional<TaskEntry> TaskRegistry::snapshot_entry(const std::unordered_map<std::uint64_t, Record>& records,
                                                      std::uint64_t id) {
    auto it = records.find(id);
    if (it == records.end()) return std::nullopt;
    const auto& r = it->second;
    // Every registered task carries a cancel flag, so every one is cancellable.
    return TaskEntry{id, r.kind, r.detail, r.current, r.total, true, r.cancelling};
}

void TaskRegistry::emit(Emit how) {
    std::lock_guard emit_lock(emit_mutex_);
    {
        std::lock_guard lock(mutex_);
        const auto now = clock::monotonic_ms();
        // With the last emission at 1000 ms, an update at 1249 is dropped and one at 1250 goes
        // out. Immediate emissions move the mark too, and the first emission always passes.
        if (how == Emit::Throttled && last_emit_ms_ && now - *last_emit_ms_ < kThrottleMs) return;
        last_emit_ms_ = now;
    }
    // snapshot takes mutex_ itself, so the block above has to release it first. emit_mutex_ is
    // still held, which keeps a newer list from overtaking this one.
    auto payload = wire::to_json(snapshot());
    if (auto app = app_.lock()) app->emit(kChangedEvent, std::move(payload));
}

// With a total of 100, a current of 40 is throttled and 100 goes out at once; with a total of 0,
// any current is throttled.
void TaskRegistry::set_progress(std::uint64_t id, std::uint64_t current, std::uint64_t total) {
    {
        std::lock_guard lock(mutex_);
        auto it = records_.find(id);
        if (it == records_.end()) return;
        it->second.current = current;
        it->second.total = total;
    }
    // A total of 0 is an unknown size (a download without a length), never a finished task.
    emit(total > 0 && current >= total ? Emit::Now : Emit::Throttled);
}

void TaskRegistry::set_detail(std::uint64_t id, std::optional<std::string> detail) {
    {
        std::lock_guard lock(mutex_);
        auto it = records_.find(id);
        if (it == records_.end()) return;
        it->second.detail = std::move(detail);
    }
    // A dropped emission loses no data: the record already has the new detail, and the next list
    // carries it.
    emit(Emit::Throttled);
}

bool TaskRegistry::is_cancelled(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    return it != records_.end() && it->second.cancelling;
}

void TaskRegistry::finish(std::uint64_t id, const std::shared_ptr<Gate>& gate) {
    {
        // Waits for a hook that is running, so once this returns the owner may free what the hook
        // uses.
        std::lock_guard gate_lock(gate->mutex);
        gate->running = false;
    }
    {
        std::lock_guard lock(mutex_);
        records_.erase(id);
        std::erase(order_, id);
    }
    emit(Emit::Now);
}

// The source is left without a registry, so its destructor does not end the task.
TaskHandle::TaskHandle(TaskHandle&& other) noexcept
    : registry_(std::move(other.registry_)), gate_(std::move(other.gate_)), id_(other.id_) {}

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
        // Ends the task held so far, which would otherwise stay listed with no handle to end it.
        finish();
        registry_ = std::move(other.registry_);
        gate_ = std::move(other.gate_);
        id_ = other.id_;
    }
    return *this;
}

TaskHandle::~TaskHandle() { finish(); }

void TaskHandle::finish() {
    if (!registry_) return;
    // Emptying the member first makes a second call return at once, and the local pointer keeps
    // the registry alive through the call even if this handle was its last owner.
    auto registry = std::move(registry_);
    auto gate = std::move(gate_);
    registry->finish(id_, gate);
}

void TaskHandle::set_progress(std::uint64_t current, std::uint64_t total) {
    if (registry_) registry_->set_progress(id_, current, total);
}

void TaskHandle::set_detail(std::optional<std::string> detail) {
    if (registry_) registry_->set_detail(id_, std::move(detail));
}

void TaskHandle::set_detail_text(TaskHandle* handle, std::string_view text) {
    // An empty text leaves the old detail in place; clearing it takes set_detail with no value.
    if (handle == nullptr || text.empty()) return;
    handle->set_detail(std::string(text));
}

bool TaskHandle::is_cancelled() const { return registry_ && registry_->is_cancelled(id_); }

namespace tasks {

std::optional<TaskHandle> start_if_managed(const framework::AppHandle& app, TaskKind kind, std::uint64_t total,
                                           CancelHook cancel_hook) {
    std::shared_ptr<TaskRegistry> registry;
    // The application may have no state at all, which counts as having no registry.
    if (app.state) registry = app.state->try_get<TaskRegistry>();
    if (!registry) return std::nullopt;
    return registry->start(kind, total, std::move(cancel_hook));
}

std::shared_ptr<std::atomic<bool>> new_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

CancelHook raise_cancel_flag(std::shared_ptr<std::atomic<bool>> flag) {
    // An atomic store is quick and takes no registry lock, as a hook run under the gate requires.
    return [flag = std::move(flag)] { flag->store(true); };
}

}  // namespace tasks

}  // namespace larkspin

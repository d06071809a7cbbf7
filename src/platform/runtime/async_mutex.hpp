#pragma once
// A lock for blocking jobs whose waiters hold no thread: jobs handed to `run`
// execute one at a time, in the order they were handed over, each on the
// blocking pool of the runtime it came with; the next is posted when the one
// before returns. For work that must never overlap itself (two writers that
// would mix their batches), where a waiting call should not tie up a pool
// thread for as long as the running one takes.
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/runtime/runtime.hpp"

namespace larkspin::runtime {

// Any thread may call run; the jobs themselves run on blocking-pool threads.
class AsyncMutex {
public:
    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Never waits. A job left queued when its runtime shuts down is dropped.
    void run(std::shared_ptr<Runtime> runtime, std::function<void()> job);

    // The turn of a caller that already runs on a thread of its own: `hold`
    // waits on the calling thread, in the same order as the jobs of `run`, and
    // the turn passes on when the returned guard goes.
    class Turn {
    public:
        explicit Turn(AsyncMutex& owner) : owner_(&owner) {}
        Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (owner_) owner_->pass_on();
        }

    private:
        AsyncMutex* owner_;
    };
    [[nodiscard]] Turn hold();

private:
    // A queued job, or a thread waiting in `hold` (then `woken` is set).
    struct Waiting {
        std::shared_ptr<Runtime> runtime;
        std::function<void()> job;
        std::shared_ptr<std::promise<void>> woken;
    };

    // Posts the job; when it returns, the next waiting one (if any) follows.
    void start(Waiting next);
    // Hands the turn to the next waiting job or thread, or frees the lock.
    void pass_on();

    std::mutex mutex_;
    bool held_ = false;
    std::deque<Waiting> waiting_;
};

}  // namespace larkspin::runtime

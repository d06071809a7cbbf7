#include "platform/runtime/async_mutex.hpp"

namespace larkspin::runtime {

void AsyncMutex::run(std::shared_ptr<Runtime> runtime, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (held_) {
            waiting_.push_back(Waiting{std::move(runtime), std::move(job)});
            return;
        }
        held_ = true;
    }
    start(Waiting{std::move(runtime), std::move(job)});
}

void AsyncMutex::start(Waiting next) {
    auto runtime = next.runtime;
    runtime->spawn_blocking([this, job = std::move(next.job)] {
        // The turn passes on even when the job throws.
        struct PassOn {
            AsyncMutex& owner;
            ~PassOn() {
                std::unique_lock lock(owner.mutex_);
                if (owner.waiting_.empty()) {
                    owner.held_ = false;
                    return;
                }
                Waiting following = std::move(owner.waiting_.front());
                owner.waiting_.pop_front();
                lock.unlock();
                owner.start(std::move(following));
            }
        } pass_on{*this};
        job();
    });
}

}  // namespace larkspin::runtime

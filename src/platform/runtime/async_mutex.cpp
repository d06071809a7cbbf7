/*
 * Hands one turn along a queue shared by posted jobs and blocked threads: run and hold either take
 * a free turn or join the queue, and pass_on, called as each turn ends, picks the next.
 */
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

AsyncMutex::Turn AsyncMutex::hold() {
    auto woken = std::make_shared<std::promise<void>>();
    auto turn = woken->get_future();
    {
        std::lock_guard lock(mutex_);
        if (!held_) {
            held_ = true;
            return Turn(*this);
        }
        waiting_.push_back(Waiting{nullptr, {}, woken});
    }
    turn.wait();
    return Turn(*this);
}

void AsyncMutex::pass_on() {
    std::unique_lock lock(mutex_);
    if (waiting_.empty()) {
        held_ = false;
        return;
    }
    Waiting following = std::move(waiting_.front());
    waiting_.pop_front();
    // held_ stays true across the unlock, so a newcomer joins the queue instead of overtaking the
    // waiter just taken from it.
    lock.unlock();
    if (following.woken) {
        following.woken->set_value();
        return;
    }
    start(std::move(following));
}

void AsyncMutex::start(Waiting next) {
    auto runtime = next.runtime;
    // The job keeps a raw pointer to this mutex, which must therefore outlive every job it has
    // started.
    runtime->spawn_blocking([this, job = std::move(next.job)] {
        // The turn passes on even when the job throws.
        struct PassOn {
            AsyncMutex& owner;
            ~PassOn() { owner.pass_on(); }
        } pass_on{*this};
        job();
    });
}

}  // namespace larkspin::runtime

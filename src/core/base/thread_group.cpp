/*
 * Runs each body on its own thread and keeps a flag beside it that tells when the body has
 * returned. Starting a thread first clears away the members whose flag is set, so the list does
 * not grow with finished work. Stopping closes the group to new starts, then takes the whole list
 * and joins it.
 */
#include "core/base/thread_group.hpp"

#include <atomic>
#include <condition_variable>
#include <system_error>

#include "core/base/thread_name.hpp"

namespace larkspin::base {

ThreadGroup::~ThreadGroup() { stop_and_join(); }

void ThreadGroup::join_ended() {
    for (auto it = members_.begin(); it != members_.end();) {
        // Only flagged threads are joined, so a start never waits for a body that is still
        // running.
        if (it->ended->load(std::memory_order_acquire)) {
            it->thread.join();
            it = members_.erase(it);
        } else {
            ++it;
        }
    }
}

tl::expected<void, std::string> ThreadGroup::start_body(std::string name, std::function<void(std::stop_token)> body) {
    std::lock_guard lock(lock_);
    if (stopped_) return tl::unexpected(std::string("stopped"));
    join_ended();
    // Shared with the thread, which may be detached and set the flag after its Member is gone.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        std::jthread thread([name = std::move(name), body = std::move(body), ended](std::stop_token stop) {
            set_current_thread_name(name);
            body(std::move(stop));
            ended->store(true, std::memory_order_release);
        });
        members_.push_back(Member{std::move(thread), std::move(ended)});
    } catch (const std::system_error& e) {
        return tl::unexpected(std::string(e.what()));
    }
    return {};
}

void ThreadGroup::stop_and_join() noexcept {
    std::list<Member> members;
    {
        std::lock_guard lock(lock_);
        stopped_ = true;
        // Taken out under the lock but joined without it, so a body that calls start() or size()
        // meanwhile cannot deadlock with the join.
        members.swap(members_);
    }
    // Every thread hears the stop before the first join waits.
    for (auto& m : members) m.thread.request_stop();
    for (auto& m : members) {
        // The group's last owner let go on one of its own threads: that thread is
        // ending here and cannot join itself.
        if (m.thread.get_id() == std::this_thread::get_id())
            m.thread.detach();
        else
            m.thread.join();
    }
}

std::size_t ThreadGroup::size() const {
    std::lock_guard lock(lock_);
    return members_.size();
}

bool ThreadGroup::pause_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex lock;
    std::condition_variable_any stopped;
    std::unique_lock held(lock);
    // Nothing notifies this local condition and its predicate stays false, so only the stop or the
    // timeout ends the wait; the token then tells which.
    return !stopped.wait_for(held, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace larkspin::base

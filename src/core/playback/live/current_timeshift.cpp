/*
 * Routes player commands to the live buffer through a weak reference, taking the lock only to set
 * or copy that reference.
 */
#include "core/playback/live/current_timeshift.hpp"

namespace larkspin::live {

void CurrentTimeshift::install(const std::shared_ptr<Timeshift>& buffer, const std::function<bool()>& player_paused) {
    {
        std::lock_guard lock(mutex_);
        buffer_ = buffer;
    }
    if (buffer && player_paused && player_paused()) buffer->set_paused(true);
}

void CurrentTimeshift::set_paused(bool paused) {
    const auto buffer = current();
    if (buffer && !buffer->end_state()) buffer->set_paused(paused);
}

void CurrentTimeshift::close() {
    if (const auto buffer = current()) buffer->close();
}

std::shared_ptr<Timeshift> CurrentTimeshift::current() const {
    std::lock_guard lock(mutex_);
    // Yields a shared owner, so the buffer cannot be freed while the caller is still using it.
    return buffer_.lock();
}

}  // namespace larkspin::live

/*
 * Replaces, copies or partly updates one status record under a mutex; both partial updates leave
 * `enabled` alone.
 */
#include "app/mpd/server/server_status.hpp"

namespace larkspin::mpd {

void StatusCell::reset(MpdStatus status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
}

MpdStatus StatusCell::copy() const {
    std::lock_guard lock(mutex_);
    // The return value is copied before the guard unlocks.
    return status_;
}

void StatusCell::mark_stopped() {
    std::lock_guard lock(mutex_);
    status_.running = false;
    status_.bound_address.reset();
    status_.port.reset();
}

void StatusCell::mark_accept_failed(const std::string& error_text) {
    // Joined before locking, so building the text doesn't keep other threads waiting.
    std::string text = "accept: " + error_text;
    std::lock_guard lock(mutex_);
    status_.running = false;
    status_.bound_address.reset();
    status_.port.reset();
    status_.last_error = std::move(text);
}

}  // namespace larkspin::mpd

/*
 * Counts held connection slots without a lock and turns away clients over the limit.
 */
#include "app/mpd/server/connection_slots.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace larkspin::mpd {

ConnectionSlots::Slot::~Slot() {
    // A moved-from Slot has no owner, so each slot taken is given back once.
    if (owner_) owner_->give_back();
}

std::shared_ptr<ConnectionSlots> ConnectionSlots::create(std::uint32_t limit) {
    return std::shared_ptr<ConnectionSlots>(new ConnectionSlots(limit));
}

std::optional<ConnectionSlots::Slot> ConnectionSlots::try_take() {
    std::size_t held = held_.load(std::memory_order_relaxed);
    do {
        if (held >= limit_) return std::nullopt;
    } while (!held_.compare_exchange_weak(held, held + 1, std::memory_order_acq_rel));
    return Slot(shared_from_this());
}

void ConnectionSlots::give_back() noexcept {
    held_.fetch_sub(1, std::memory_order_acq_rel);
    // Re-arms refusal_is_news() for the next refusal.
    refusing_.store(false, std::memory_order_release);
}

void refuse_client(int socket_fd) noexcept {
    (void)::send(socket_fd, kTooManyConnectionsLine.data(), kTooManyConnectionsLine.size(),
                 MSG_DONTWAIT | MSG_NOSIGNAL);
    // The line goes before the end of the stream; the client reads both.
    ::shutdown(socket_fd, SHUT_WR);
    ::close(socket_fd);
}

}  // namespace larkspin::mpd

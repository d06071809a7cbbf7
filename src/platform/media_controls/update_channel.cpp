#include "platform/media_controls/update_channel.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace larkspin::media_controls {

tl::expected<std::shared_ptr<UpdateChannel>, std::string> UpdateChannel::create() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return tl::unexpected(std::string("eventfd: ") + std::strerror(errno));
    return std::shared_ptr<UpdateChannel>(new UpdateChannel(fd));
}

UpdateChannel::~UpdateChannel() { ::close(wake_fd_); }

bool UpdateChannel::send(MediaUpdate update) {
    {
        std::lock_guard lock(mutex_);
        if (receiver_closed_) return false;
        queue_.push_back(std::move(update));
    }
    wake();
    return true;
}

void UpdateChannel::close_senders() {
    {
        std::lock_guard lock(mutex_);
        senders_closed_ = true;
    }
    wake();
}

std::deque<MediaUpdate> UpdateChannel::take_all() {
    std::uint64_t counter = 0;
    // Non-blocking: nothing to clear when no wake-up is pending.
    (void)!::read(wake_fd_, &counter, sizeof counter);
    std::lock_guard lock(mutex_);
    return std::exchange(queue_, {});
}

bool UpdateChannel::senders_closed() const {
    std::lock_guard lock(mutex_);
    return senders_closed_;
}

void UpdateChannel::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    queue_.clear();
}

void UpdateChannel::wake() const noexcept {
    const std::uint64_t one = 1;
    // The counter cannot overflow in practice; a failed write only delays nothing,
    // since an unread counter already keeps the descriptor readable.
    (void)!::write(wake_fd_, &one, sizeof one);
}

}  // namespace larkspin::media_controls

#pragma once
// The unbounded queue of media updates into the media-controls thread. Senders
// never wait; the thread waits on `wake_fd` (readable while updates are queued or
// the senders are gone) beside the session bus. Once the thread has ended, sends
// fail and the update is dropped.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <tl/expected.hpp>

#include "platform/media_controls/handle.hpp"

namespace larkspin::media_controls {

// Shared between every sender and the media-controls thread; any thread.
class UpdateChannel {
public:
    static tl::expected<std::shared_ptr<UpdateChannel>, std::string> create();
    ~UpdateChannel();
    UpdateChannel(const UpdateChannel&) = delete;
    UpdateChannel& operator=(const UpdateChannel&) = delete;

    // Queues one update; false when the receiving thread has ended.
    bool send(MediaUpdate update);
    // The last sender is gone: the receiver drains what is queued and ends.
    void close_senders();

    // Receiver side (the media-controls thread only).
    int wake_fd() const noexcept { return wake_fd_; }
    // Everything queued, oldest first; clears the wake-up.
    std::deque<MediaUpdate> take_all();
    bool senders_closed() const;
    // The thread ends: later sends fail.
    void close_receiver();

private:
    explicit UpdateChannel(int wake_fd) : wake_fd_(wake_fd) {}
    void wake() const noexcept;

    const int wake_fd_;
    mutable std::mutex mutex_;
    std::deque<MediaUpdate> queue_;
    bool senders_closed_ = false;
    bool receiver_closed_ = false;
};

}  // namespace larkspin::media_controls

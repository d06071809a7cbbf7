#pragma once
// The change broadcast of one server start: player events and the commands send
// subsystem codes; every idle client holds a receiver that sees each code sent
// after it subscribed, in order. Room for 64 codes: a receiver further behind
// loses the oldest ones and is told that it lagged. Sending never blocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/mpd/idle/idle_subsystem.hpp"

namespace larkspin::mpd::idle {

inline constexpr std::size_t kChangeChannelCapacity = 64;

struct ChangeChannelState;

// One receiver; used by one connection at a time. Dropping it unsubscribes.
class ChangeReceiver {
public:
    enum class Status : std::uint8_t { Code, Empty, Lagged, Closed };
    struct Received {
        Status status = Status::Empty;
        IdleSubsystem code = IdleSubsystem::Player;  // only for Code
    };

    explicit ChangeReceiver(std::shared_ptr<ChangeChannelState> state);
    ~ChangeReceiver();
    ChangeReceiver(const ChangeReceiver&) = delete;
    ChangeReceiver& operator=(const ChangeReceiver&) = delete;

    // The next code without waiting. After a lag, the following calls give the
    // oldest codes still kept.
    Received try_receive();

    // A descriptor that polls readable whenever a code or the close may be waiting;
    // try_receive resets it once nothing is left.
    int notify_fd() const noexcept { return notify_fd_; }

private:
    std::shared_ptr<ChangeChannelState> state_;
    std::uint64_t next_ = 0;  // sequence number of the next code to take
    int notify_fd_ = -1;
};

// Shared by the server's event listeners and all its connections; every member is
// safe to call from any thread.
class ChangeChannel {
public:
    ChangeChannel();
    ~ChangeChannel();  // closes the channel
    ChangeChannel(const ChangeChannel&) = delete;
    ChangeChannel& operator=(const ChangeChannel&) = delete;

    // Sends to every current receiver; dropped when there is none. Never blocks.
    void send(IdleSubsystem code);

    // Adds 1 to the queue version, then sends Playlist: a client that reads the
    // version after the change is announced never sees the old one.
    void note_queue_changed();
    std::uint32_t queue_version() const noexcept { return queue_version_.load(); }

    // Receivers see the close once they have taken every code before it.
    void close();

    std::unique_ptr<ChangeReceiver> subscribe();

private:
    std::shared_ptr<ChangeChannelState> state_;
    std::atomic<std::uint32_t> queue_version_{0};
};

}  // namespace larkspin::mpd::idle

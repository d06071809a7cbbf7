#pragma once
// The command channel from the engine to the decoder thread: unbounded, so a send
// never blocks; many senders, one receiver. The channel is closed for senders once
// the receiver is gone, and for the receiver once every sender is gone and what
// was queued has been taken. Every send (and the last sender leaving) also rings
// the receiver's doorbell, so a receiver asleep on another event (room in the
// sample ring) wakes for a command too.
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "core/audio/doorbell.hpp"
#include "core/audio/engine/command.hpp"

namespace larkspin::audio {

// The text of a send on a channel whose receiver is gone.
inline constexpr std::string_view kChannelDisconnected = "sending on a disconnected channel";

namespace detail {
struct CommandQueue;
}

class CommandReceiver;

// Any thread may send; copies share the channel and each keeps it open for the receiver.
class CommandSender {
public:
    CommandSender() = default;
    CommandSender(const CommandSender& other);
    CommandSender& operator=(const CommandSender& other);
    CommandSender(CommandSender&& other) noexcept = default;
    CommandSender& operator=(CommandSender&& other) noexcept;
    ~CommandSender();

    // Moves `cmd` into the channel; the disconnected text when the receiver is gone
    // (the command is dropped then).
    tl::expected<void, std::string_view> send(AudioCmd cmd) const;
    bool connected() const;

private:
    friend std::pair<CommandSender, class CommandReceiver> command_channel();
    explicit CommandSender(std::shared_ptr<detail::CommandQueue> q) : queue_(std::move(q)) {}
    void release() noexcept;
    std::shared_ptr<detail::CommandQueue> queue_;
};

// Owned by the one receiving thread. Dropping it closes the channel for senders.
class CommandReceiver {
public:
    CommandReceiver() = default;
    CommandReceiver(CommandReceiver&&) noexcept = default;
    CommandReceiver& operator=(CommandReceiver&& other) noexcept;
    CommandReceiver(const CommandReceiver&) = delete;
    CommandReceiver& operator=(const CommandReceiver&) = delete;
    ~CommandReceiver();

    // The next command in sending order; waits for one. None once every sender is
    // gone and nothing is queued.
    std::optional<AudioCmd> recv();
    // As recv, but gives up (none) after `timeout`.
    std::optional<AudioCmd> recv_for(std::chrono::milliseconds timeout);
    // A queued command without waiting.
    std::optional<AudioCmd> try_recv();
    // True once every sender is gone and nothing is queued: no command will come.
    bool closed() const;
    // True while nothing is queued.
    bool empty() const;
    // The doorbell that sends ring: the channel's own until another is set.
    std::shared_ptr<Doorbell> doorbell() const;
    // Makes sends ring `bell` (the sample ring's, while the receiver waits on it).
    void ring_on_send(std::shared_ptr<Doorbell> bell);

private:
    friend std::pair<CommandSender, CommandReceiver> command_channel();
    explicit CommandReceiver(std::shared_ptr<detail::CommandQueue> q) : queue_(std::move(q)) {}
    void close() noexcept;
    std::shared_ptr<detail::CommandQueue> queue_;
};

std::pair<CommandSender, CommandReceiver> command_channel();

}  // namespace larkspin::audio

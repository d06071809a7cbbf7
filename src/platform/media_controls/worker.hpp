#pragma once
// The body of the media-controls thread: it connects to the session bus, then
// serves the desktop's calls and applies the queued updates in the order they
// were sent. While the controls show "playing" and no update has arrived for a
// refresh interval, it asks for the current position and shows it. It ends when
// every sender is gone or the bus cannot be used.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media_controls/control_event.hpp"
#include "platform/media_controls/update_channel.hpp"

namespace larkspin::media_controls {

// The player's current position while it plays; none when it is not playing or
// there is no player. Called on the media-controls thread; must not wait.
using PositionProbe = std::function<std::optional<std::uint64_t>()>;

struct WorkerOptions {
    ControlHandler on_control;
    PositionProbe playing_position;
    std::chrono::milliseconds refresh_interval{1000};
};

// Runs until the end; the channel's receiver is closed when it returns.
void run_thread(const std::shared_ptr<UpdateChannel>& channel, const WorkerOptions& options);

}  // namespace larkspin::media_controls

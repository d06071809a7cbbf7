#pragma once
// What one idle wait has seen so far: the codes it will report, each once, in the
// order they first arrived.
#include <optional>
#include <vector>

#include "app/mpd/idle/change_channel.hpp"

namespace larkspin::mpd::idle {

class IdleWait {
public:
    explicit IdleWait(std::vector<IdleSubsystem> filter) : filter_(std::move(filter)) {}

    // Takes what the receiver holds without waiting. Gives the list to report once
    // the wait is over: the filtered codes taken (after the first one, whatever
    // else was already queued), the whole filter after a lag, or the empty list
    // when the channel closed. Nothing while it must go on waiting.
    std::optional<std::vector<IdleSubsystem>> take_queued(ChangeReceiver& receiver);

private:
    std::vector<IdleSubsystem> filter_;
    std::vector<IdleSubsystem> changed_;
};

}  // namespace larkspin::mpd::idle

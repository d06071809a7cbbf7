#include "app/mpd/idle/idle_wait.hpp"

#include <algorithm>

namespace larkspin::mpd::idle {

std::optional<std::vector<IdleSubsystem>> IdleWait::take_queued(ChangeReceiver& receiver) {
    using Status = ChangeReceiver::Status;
    while (true) {
        const ChangeReceiver::Received got = receiver.try_receive();
        // Once a change is listed, the rest only drains what is already queued.
        const bool draining = !changed_.empty();
        switch (got.status) {
        case Status::Empty:
            if (!draining) return std::nullopt;
            return changed_;
        case Status::Closed:
            return changed_;
        case Status::Lagged:
            // Changes were lost: everything asked for may have changed.
            return draining ? changed_ : filter_;
        case Status::Code:
            if (std::ranges::find(filter_, got.code) != filter_.end() &&
                std::ranges::find(changed_, got.code) == changed_.end()) {
                changed_.push_back(got.code);
            }
            break;
        }
    }
}

}  // namespace larkspin::mpd::idle

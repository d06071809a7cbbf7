#include "app/mpd/server/player_relays.hpp"

#include <string_view>

namespace larkspin::mpd {

namespace {

framework::Subscription relay_as(framework::EventBus& events, std::string_view name,
                                 const std::shared_ptr<idle::ChangeChannel>& changes, idle::IdleSubsystem code) {
    return events.listen(std::string(name), [changes, code](const framework::Event&) { changes->send(code); });
}

}  // namespace

std::vector<framework::Subscription> listen_player_events(framework::EventBus& events,
                                                          const std::shared_ptr<idle::ChangeChannel>& changes) {
    std::vector<framework::Subscription> listeners;
    listeners.push_back(relay_as(events, "player:state", changes, idle::IdleSubsystem::Player));
    listeners.push_back(relay_as(events, "player:track-changed", changes, idle::IdleSubsystem::Player));
    listeners.push_back(
        events.listen("player:queue-changed", [changes](const framework::Event&) { changes->note_queue_changed(); }));
    // Beyond the three relays above, and kept on purpose: a volume or option changed
    // in the interface is otherwise heard by no idling MPD client, which would go on
    // showing the old volume, repeat or random state until its next own command.
    listeners.push_back(relay_as(events, "player:volume-changed", changes, idle::IdleSubsystem::Mixer));
    listeners.push_back(relay_as(events, "player:options-changed", changes, idle::IdleSubsystem::Options));
    return listeners;
}

}  // namespace larkspin::mpd

#include "app/mpd/server/player_relays.hpp"

#include <utility>

namespace larkspin::mpd {

framework::EventBus::Listener relay_player_event(std::shared_ptr<idle::ChangeChannel> changes,
                                                 idle::IdleSubsystem code) {
    return [changes = std::move(changes), code](const framework::Event&) { changes->send(code); };
}

framework::EventBus::Listener relay_queue_changed(std::shared_ptr<idle::ChangeChannel> changes) {
    return [changes = std::move(changes)](const framework::Event&) { changes->note_queue_changed(); };
}

std::vector<framework::Subscription> listen_player_events(framework::EventBus& events,
                                                          const std::shared_ptr<idle::ChangeChannel>& changes) {
    std::vector<framework::Subscription> listeners;
    listeners.push_back(events.listen("player:state", relay_player_event(changes, idle::IdleSubsystem::Player)));
    listeners.push_back(
        events.listen("player:track-changed", relay_player_event(changes, idle::IdleSubsystem::Player)));
    listeners.push_back(events.listen("player:queue-changed", relay_queue_changed(changes)));
    // Beyond the three relays above, and kept on purpose: a volume or option changed
    // in the interface is otherwise heard by no idling MPD client, which would go on
    // showing the old volume, repeat or random state until its next own command.
    listeners.push_back(
        events.listen("player:volume-changed", relay_player_event(changes, idle::IdleSubsystem::Mixer)));
    listeners.push_back(
        events.listen("player:options-changed", relay_player_event(changes, idle::IdleSubsystem::Options)));
    return listeners;
}

}  // namespace larkspin::mpd

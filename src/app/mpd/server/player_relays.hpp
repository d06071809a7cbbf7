#pragma once
// The listeners that turn the player's interface events into idle notifications,
// so MPD clients hear of changes made from the interface as well as their own.
#include <memory>
#include <vector>

#include "app/mpd/idle/change_channel.hpp"
#include "platform/framework/event_bus.hpp"

namespace larkspin::mpd {

// A listener that sends `code` for every event it hears; the payload is not read.
// It holds its own share of the channel.
framework::EventBus::Listener relay_player_event(std::shared_ptr<idle::ChangeChannel> changes,
                                                 idle::IdleSubsystem code);

// A listener that adds 1 to the queue version, then sends playlist, for every
// event it hears; the payload is not read.
framework::EventBus::Listener relay_queue_changed(std::shared_ptr<idle::ChangeChannel> changes);

// Registered for one server start and dropped (unregistering them) by its stop:
//   "player:state", "player:track-changed" -> player
//   "player:queue-changed"                 -> queue version + 1, then playlist
//   "player:volume-changed"                -> mixer
//   "player:options-changed"               -> options
std::vector<framework::Subscription> listen_player_events(framework::EventBus& events,
                                                          const std::shared_ptr<idle::ChangeChannel>& changes);

}  // namespace larkspin::mpd

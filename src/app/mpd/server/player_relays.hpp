#pragma once
// The listeners that turn the player's interface events into idle notifications,
// so MPD clients hear of changes made from the interface as well as their own.
#include <memory>
#include <vector>

#include "app/mpd/idle/change_channel.hpp"
#include "platform/framework/event_bus.hpp"

namespace larkspin::mpd {

// Registered for one server start and dropped (unregistering them) by its stop:
//   "player:state", "player:track-changed" -> player
//   "player:queue-changed"                 -> queue version + 1, then playlist
//   "player:volume-changed"                -> mixer
//   "player:options-changed"               -> options
// Payloads are not read. Each listener holds its own share of the channel.
std::vector<framework::Subscription> listen_player_events(framework::EventBus& events,
                                                          const std::shared_ptr<idle::ChangeChannel>& changes);

}  // namespace larkspin::mpd

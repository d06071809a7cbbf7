/*
 * Writes each event payload as a JSON string by passing it to wire::to_json, which works from the
 * payload's describe overload in the header. The codec include stays in this one place, so code
 * that only builds payloads does not compile it.
 */
#include "core/audio/engine/player_events.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::audio {

std::string player_event_json(const PlayerStateEvent& e) { return wire::to_json(e); }
std::string player_event_json(const PlayerErrorEvent& e) { return wire::to_json(e); }
std::string player_event_json(const TrackEndedEvent& e) { return wire::to_json(e); }
std::string player_event_json(const SpectrumEvent& e) { return wire::to_json(e); }
std::string player_event_json(const SpeedChangedEvent& e) { return wire::to_json(e); }
std::string player_event_json(const VolumeChangedEvent& e) { return wire::to_json(e); }
std::string player_event_json(const PositionEvent& e) { return wire::to_json(e); }
std::string player_event_json(const TestToneEvent& e) { return wire::to_json(e); }

}  // namespace larkspin::audio

/*
 * Stores a new player state in the shared block first, then passes it to the listeners the host
 * has; speed changes are only announced, not stored.
 */
#include "core/audio/decoder/emit_state.hpp"

#include <chrono>
#include <cmath>

#include "core/audio/engine/player_events.hpp"

namespace larkspin::decoder {

void emit_state(audio::PlaybackState& shared, const DecoderHost& host, audio::PlayerState state,
                std::optional<std::int64_t> track_id) {
    shared.set_player_state(state, std::chrono::steady_clock::now());
    if (state == audio::PlayerState::Idle && host.events) host.events->clear_now_playing();
    emit_event(host, audio::kPlayerStateEvent, audio::player_event_json(audio::PlayerStateEvent{state, track_id}));
    if (state == audio::PlayerState::Loading || !host.events) return;
    // Read after the state is set, so the position reported belongs to the new state.
    const audio::PlaybackSnapshot now = shared.snapshot();
    host.events->playback_changed(state, now.position_ms, now.samples_past_base);
}

void emit_speed_change(const DecoderHost& host, float before, float after) {
    constexpr float kSpeedEpsilon = 1.1920929e-7F;
    // The difference is absolute: 1.25 to 1.0 is announced like 1.0 to 1.25, while 1.0 to 1.0
    // sends nothing.
    if (std::fabs(after - before) > kSpeedEpsilon)
        emit_event(host, audio::kSpeedChangedEvent, audio::player_event_json(audio::SpeedChangedEvent{after}));
}

}  // namespace larkspin::decoder

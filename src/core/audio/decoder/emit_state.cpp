#include "core/audio/decoder/emit_state.hpp"

#include <chrono>

#include "core/audio/engine/player_events.hpp"

namespace larkspin::decoder {

void emit_state(audio::PlaybackState& shared, const DecoderHost& host, audio::PlayerState state,
                std::optional<std::int64_t> track_id) {
    using audio::PlayerState;
    const auto code = static_cast<std::uint8_t>(state);
    switch (state) {
        case PlayerState::Idle:
            shared.player_state.store(code);
            if (host.clear_radio) host.clear_radio();
            break;
        case PlayerState::Loading:
            shared.player_state.store(code);
            shared.ended.store(false);
            shared.load_serial.fetch_add(1);
            break;
        case PlayerState::Playing:
            shared.player_state.store(code);
            shared.ended.store(false);
            break;
        case PlayerState::Paused:
            shared.pause_instant.store(shared.instant_code(std::chrono::steady_clock::now()));
            shared.player_state.store(code);
            shared.ended.store(false);
            break;
        case PlayerState::Ended:
            shared.ended.store(true);
            shared.player_state.store(code);
            break;
    }
    emit_event(host, audio::kPlayerStateEvent, audio::player_event_json(audio::PlayerStateEvent{state, track_id}));
    if (state == PlayerState::Loading || !host.playback_changed) return;
    const std::uint64_t delivered = shared.output_samples.load(std::memory_order_relaxed);
    const std::uint64_t base = shared.base_samples.load(std::memory_order_relaxed);
    host.playback_changed(state, shared.position_ms(), delivered > base ? delivered - base : 0);
}

}  // namespace larkspin::decoder

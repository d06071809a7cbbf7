#include "core/audio/output/device_lost.hpp"

namespace larkspin::output {

void mark_device_lost(audio::PlaybackState& state, std::chrono::steady_clock::time_point now) noexcept
{
    state.ended.store(false);
    state.device_lost_at.store(state.instant_code(now));
    state.player_state.store(static_cast<std::uint8_t>(audio::PlayerState::Paused));
}

}  // namespace larkspin::output

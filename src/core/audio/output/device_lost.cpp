#include "core/audio/output/device_lost.hpp"

namespace larkspin::output {

void mark_device_lost(audio::PlaybackState& state, std::chrono::steady_clock::time_point now) noexcept
{
    state.mark_device_lost(now);
}

}  // namespace larkspin::output

/*
 * Records the loss in the playback state before passing the message on; an empty callback is
 * skipped.
 */
#include "core/audio/output/device_lost.hpp"

namespace larkspin::output {

void pause_on_device_lost(audio::PlaybackState& state, const DeviceLostNotice& tell, const std::string& message,
                          std::chrono::steady_clock::time_point now)
{
    state.mark_device_lost(now);
    if (tell) tell(message);
}

}  // namespace larkspin::output

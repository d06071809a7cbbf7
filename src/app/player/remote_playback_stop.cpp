/*
 * Passes the engine one Stop command and discards the result of the send.
 */
#include "app/player/remote_playback_stop.hpp"

#include "core/audio/engine/engine.hpp"

namespace larkspin::player::notice {

void stop_for_remote_playback(audio::AudioEngine& engine) { (void)engine.send(audio::AudioCmd::Stop{}); }

}  // namespace larkspin::player::notice

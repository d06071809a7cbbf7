#pragma once
// Stopping what the engine plays when a remote play request takes over.
namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::player::notice {

// Sends Stop to the engine. A closed command channel means the decoder is gone
// and nothing is left to stop, so that failure is dropped without a report.
void stop_for_remote_playback(audio::AudioEngine& engine);

}  // namespace larkspin::player::notice

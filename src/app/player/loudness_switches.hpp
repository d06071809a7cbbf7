#pragma once
// Switching normalisation and ReplayGain on the running engine. The flag in the
// shared playback state follows only a command that reached the decoder, and the
// sends and flag writes of concurrent calls land in the same order.
#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::player {

// Sends SetNormalize and, only when it went out, stores the flag. Any thread;
// short; shares one process-wide lock with set_replay_gain.
tl::expected<void, CoreError> set_normalize(audio::AudioEngine& engine, bool on);

// The same with SetReplayGain and the ReplayGain-enabled flag.
tl::expected<void, CoreError> set_replay_gain(audio::AudioEngine& engine, bool on);

}  // namespace larkspin::player

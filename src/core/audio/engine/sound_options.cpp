// The sound-option switches of the engine: the flag in the shared playback state
// follows only a command that reached the decoder thread.
#include <mutex>
#include <utility>

#include "core/audio/engine/engine.hpp"

namespace larkspin::audio {

tl::expected<void, CoreError> AudioEngine::send_sound_option(AudioCmd cmd, std::atomic<bool>& flag, bool on) {
    std::lock_guard guard(sound_option_lock_);
    if (auto sent = send(std::move(cmd)); !sent) return sent;
    flag.store(on);
    return {};
}

tl::expected<void, CoreError> AudioEngine::set_normalize(bool on) {
    return send_sound_option(AudioCmd::SetNormalize{on}, state_->normalize, on);
}

tl::expected<void, CoreError> AudioEngine::set_replay_gain(bool on) {
    return send_sound_option(AudioCmd::SetReplayGain{on}, state_->replaygain_enabled, on);
}

}  // namespace larkspin::audio

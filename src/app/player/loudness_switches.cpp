#include "app/player/loudness_switches.hpp"

#include <atomic>
#include <mutex>

#include "core/audio/engine/engine.hpp"

namespace larkspin::player {

namespace {

// One lock for every engine in the process: two switches racing must leave the
// flag as their sends reached the decoder, whichever setter they come from.
std::mutex& loudness_switch_lock() {
    static std::mutex lock;
    return lock;
}

tl::expected<void, CoreError> send_then_store(audio::AudioEngine& engine, audio::AudioCmd cmd,
                                              std::atomic<bool>& flag, bool on) {
    std::lock_guard guard(loudness_switch_lock());
    if (auto sent = engine.send(std::move(cmd)); !sent) return sent;
    flag.store(on);
    return {};
}

}  // namespace

tl::expected<void, CoreError> set_normalize(audio::AudioEngine& engine, bool on) {
    return send_then_store(engine, audio::AudioCmd{audio::AudioCmd::SetNormalize{on}}, engine.state().normalize, on);
}

tl::expected<void, CoreError> set_replay_gain(audio::AudioEngine& engine, bool on) {
    return send_then_store(engine, audio::AudioCmd{audio::AudioCmd::SetReplayGain{on}},
                           engine.state().replaygain_enabled, on);
}

}  // namespace larkspin::player

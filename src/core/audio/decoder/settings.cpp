/*
 * Matches a command by its type and stores the value it carries in the shared playback state, so
 * the caller learns from one bool whether the command was a setting at all.
 */
#include "core/audio/decoder/settings.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/base/overloaded.hpp"
#include <variant>

namespace larkspin::decoder {

// The generic last branch catches every type not listed, SetSpeed included, and leaves the state
// untouched.
bool apply_plain_setting(const audio::AudioCmd& cmd, audio::PlaybackState& s) {
    using C = audio::AudioCmd;
    return std::visit(
        Overloaded{
            [&](const C::SetVolume& c) {
                // NaN fails both comparisons of clamp; it is kept out so the output never multiplies by it.
                s.volume.store(std::isnan(c.volume) ? 0.0F : std::clamp(c.volume, 0.0F, 1.0F));
                return true;
            },
            [&](const C::SetNormalize& c) { s.normalize.store(c.on); return true; },
            [&](const C::SetMono& c) { s.mono.store(c.on); return true; },
            [&](const C::SetCrossfade& c) { s.crossfade_ms.store(c.ms); return true; },
            [&](const C::SetReplayGain& c) { s.replaygain_enabled.store(c.on); return true; },
            [&](const C::SetGapless& c) { s.gapless.store(c.on); return true; },
            [&](const C::SetEpisodeSpeed& c) { s.set_episode_speed(c.speed); return true; },
            [&](const C::SetKeepPitch& c) { s.keep_pitch.store(c.on); return true; },
            [&](const C::SetPitchSemitones& c) { s.pitch_semitones.store(std::clamp(c.semitones, -12, 12)); return true; },
            [&](const C::SetBalance& c) {
                // Clamped while still an int: 40000 becomes 100, whereas narrowing first would
                // wrap it to -25536.
                s.balance.store(static_cast<std::int16_t>(std::clamp(c.balance, -100, 100)));
                return true;
            },
            [&](const C::SetStereoWidth& c) {
                // The clamp must precede the unsigned cast, or -1 would turn into 65535 instead of
                // 0.
                s.stereo_width.store(static_cast<std::uint16_t>(std::clamp(c.percent, 0, 200)));
                return true;
            },
            [](const auto&) { return false; },
        },
        cmd.value);
}

bool apply_setting(const audio::AudioCmd& cmd, audio::PlaybackState& s) {
    if (const auto* c = cmd.as<audio::AudioCmd::SetSpeed>()) {
        // An infinite or NaN speed is dropped and the old one stays, yet the command still counts
        // as handled.
        if (std::isfinite(c->speed)) s.set_speed(c->speed);
        return true;
    }
    return apply_plain_setting(cmd, s);
}

}  // namespace larkspin::decoder

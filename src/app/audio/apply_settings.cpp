/*
 * Copies a profile's stored player settings into the engine's shared atomics, so a running reader
 * picks them up without a command. The settings are read in full before the first store. Most
 * values are copied as they are; volume and stereo width are limited on the way, and speed goes
 * through the engine's own setter.
 */
#include "app/audio/apply_settings.hpp"

#include <algorithm>
#include <cmath>

#include "app/preferences/player_settings.hpp"
#include "core/dsp/eq_publish.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/power/worker.hpp"

namespace larkspin::audio {

void apply_values(const preferences::PlayerSettings& s, audio::AudioEngine& engine) {
    constexpr auto r = std::memory_order_relaxed;
    auto& st = engine.state();
    // Only the upper end is limited here: 1.5 becomes 1.0, while a negative value would pass
    // through.
    st.volume.store(std::min(s.volume, 1.0F), r);
    st.normalize.store(s.normalize, r);
    st.mono.store(s.mono, r);
    st.balance.store(s.balance, r);
    // Clamped while still signed: cast directly, -5 would become 65531 instead of 0.
    st.stereo_width.store(static_cast<std::uint16_t>(std::clamp<std::int16_t>(s.stereo_width, 0, 200)), r);
    st.crossfade_ms.store(s.crossfade_ms, r);
    st.dsd_precision.store(s.dsd_precision, r);
    st.dsd_dop.store(s.dsd_dop, r);
    st.match_source_rate.store(s.match_source_rate, r);
    engine.pause_on_device_loss.store(s.pause_on_device_loss, r);
    power::set_keep_awake(s.keep_awake);
    st.replaygain_enabled.store(s.replaygain, r);
    st.replaygain_preamp_db.store(s.replaygain_preamp, r);
    st.replaygain_fallback_db.store(s.replaygain_fallback, r);
    st.replaygain_prevent_clipping.store(s.replaygain_prevent_clipping, r);
    st.replaygain_mode.store(static_cast<std::uint8_t>(s.replaygain_mode), r);
    st.gapless.store(s.gapless, r);
    engine.set_speed(s.playback_speed);
    st.keep_pitch.store(s.keep_pitch, r);
    st.pitch_semitones.store(s.pitch_semitones, r);
    st.eq.eq_enabled.store(s.eq_enabled ? 1 : 0, r);
    // Release order: a reader that sees this store through an acquire load also sees the
    // eq_enabled value written just before it.
    st.eq.eq_changed.store(1, std::memory_order_release);
    eq::publish_bands(st.eq, s.eq_bands);
    st.smart_crossfade.store(s.smart_crossfade, r);
    st.dynamic_crossfade.store(s.dynamic_crossfade, r);
    st.automix.store(s.automix, r);
    st.visualizer.store(s.visualizer, r);
}

}  // namespace larkspin::audio

namespace larkspin::settings {

void apply_player_settings(db::Pool& profile_pool, audio::AudioEngine& engine) {
    audio::apply_values(preferences::read_player_settings(profile_pool), engine);
}

}  // namespace larkspin::settings

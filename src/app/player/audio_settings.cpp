/*
 * Gathers the current audio settings into one record for the caller. Most values come from the
 * running engine's live fields, so they show what is in force now; crossfade length and keep-awake
 * are read from the profile's database instead. It changes nothing, but those two reads can block
 * on the database.
 */
#include "app/player/audio_settings.hpp"

#include "app/preferences/profile_setting_read.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/db/pool.hpp"

namespace larkspin::player {

namespace {

// Code 0 and unknown codes both read as Auto, so an unexpected value still gives a usable mode.
ReplayGainModeName snapshot_mode_name(std::uint8_t code) {
    switch (code) {
        case 1: return ReplayGainModeName::Track;
        case 2: return ReplayGainModeName::Album;
        default: return ReplayGainModeName::Auto;
    }
}

// The stored length as written, without a range check; a failed read is as
// good as no row here and is not logged.
std::int64_t stored_crossfade_ms(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return 0;
    auto text = preferences::stored_text_written_in(**leased, preferences::setting::crossfade_ms);
    if (!text) return 0;
    return crossfade_setting_ms(*text);
}

bool stored_keep_awake(const AppState& state) {
    auto leased = state.profile_pool();
    // Without a profile pool the answer is true, whereas the crossfade length above falls back to
    // 0.
    if (!leased) return true;
    return settings::read_bool_setting(**leased, preferences::setting::keep_awake);
}

}  // namespace

AudioSettings read_audio_settings(const AppState& state, const audio::AudioEngine& engine) {
    const auto& s = engine.state();
    AudioSettings out;
    // Each field is loaded on its own, so a change made meanwhile can show in later fields and not
    // in earlier ones.
    out.normalize = s.normalize.load();
    out.mono = s.mono.load();
    out.replaygain = s.replaygain_enabled.load();
    out.gapless = s.gapless.load();
    out.dsd_taps = s.dsd_precision.load();
    out.dsd_dop = s.dsd_dop.load();
    out.match_source_rate = s.match_source_rate.load();
    out.crossfade_ms = stored_crossfade_ms(state);
    out.replaygain_preamp_db = s.replaygain_preamp_db.load();
    out.replaygain_fallback_db = s.replaygain_fallback_db.load();
    out.replaygain_prevent_clipping = s.replaygain_prevent_clipping.load();
    out.replaygain_mode = snapshot_mode_name(s.replaygain_mode.load());
    out.keep_awake = stored_keep_awake(state);
    out.balance = s.balance.load();
    out.stereo_width = static_cast<std::int16_t>(s.stereo_width.load());
    out.pause_on_device_loss = engine.pause_on_device_loss.load();
    return out;
}

}  // namespace larkspin::player

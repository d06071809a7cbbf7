/*
 * Turns the stored texts of one profile into a PlayerSettings record, where an unusable text costs
 * only its own setting. read_player_settings pairs each key with a rule: plain switches go through
 * read_bool_setting, the others through the helpers and the `_from` functions here. Clamped
 * numbers move to the nearest bound, while text that does not parse gives the default.
 */
#include "app/preferences/player_settings.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/preferences/profile_setting_read.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/preferences/setting_text.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::preferences {

namespace {

using Text = std::optional<std::string_view>;

// The result points into `text` and owns nothing. In read_player_settings the temporary string
// lives until the end of the full expression, which covers the call of the rule; keeping the view
// in a variable would leave it dangling.
Text view(const std::optional<std::string>& text) {
    return text ? Text(*text) : std::nullopt;
}

template <class T, class Parse>
T clamped_integer(Text text, Parse parse, T fallback, T low, T high) {
    if (!text) return fallback;
    const auto n = parse(*text);
    if (!n) return fallback;
    // The clamp works in the parsed number's own type and narrows afterwards. Narrowing first
    // would wrap: a balance of 65536 would become 0 as a 16-bit value, whereas here it becomes
    // 100. The `+ 0` makes decltype yield a plain value type without const or reference.
    return static_cast<T>(std::clamp<decltype(*n + 0)>(*n, low, high));
}

float clamped_float(Text text, float fallback, float low, float high) {
    if (!text) return fallback;
    const auto f = setting_text::parse_f32(*text);
    // A NaN would pass through std::clamp unchanged, and an infinity would turn into a bound
    // instead of the fallback.
    if (!f || !std::isfinite(*f)) return fallback;
    return std::clamp(*f, low, high);
}

}  // namespace

float volume_from(Text text) {
    if (!text) return 1.0F;
    const auto n = setting_text::parse_i64(*text);
    if (!n) return 1.0F;
    // The stored number is a percentage: 75 gives 0.75, and 150 is held at 100 and gives 1.0.
    return static_cast<float>(std::clamp<std::int64_t>(*n, 0, 100)) / 100.0F;
}

std::uint32_t dsd_precision_from(Text text) {
    const auto n = text ? setting_text::parse_u32(*text) : std::nullopt;
    // The value must match exactly and is not rounded to a neighbour: 2047 gives 256, not 2048.
    if (n && (*n == 256 || *n == 1024 || *n == 2048)) return *n;
    return 256;
}

ReplayGainMode replaygain_mode_from(Text text) {
    // An absent text compares unequal to both words and so falls through to Auto, as an unknown
    // word does.
    if (text == "track") return ReplayGainMode::Track;
    if (text == "album") return ReplayGainMode::Album;
    return ReplayGainMode::Auto;
}

// The row's rule is off only for "0" and "false" in any letter case, so "FALSE" is off while "no"
// is on.
bool keep_pitch_from(Text text) { return switch_of(setting::keep_pitch, text); }

std::array<float, 6> eq_bands_from(Text text) {
    std::array<float, 6> bands{};
    if (!text) return bands;
    const auto numbers = wire::from_json<std::vector<double>>(*text);
    if (!numbers) return bands;
    // A short list leaves the remaining bands at 0 and extra numbers are ignored: [3, -2] gives 3,
    // -2, 0, 0, 0, 0.
    const std::size_t n = std::min(bands.size(), numbers->size());
    for (std::size_t i = 0; i < n; ++i) bands[i] = static_cast<float>((*numbers)[i]);
    return bands;
}

PlayerSettings read_player_settings(db::Pool& pool) {
    // Each use is a separate query, so a write made meanwhile can show in the later fields only.
    const auto text = [&](const Setting& row) { return settings::read_setting_or_default(pool, row.key); };
    const auto flag = [&](const Setting& row) { return settings::read_bool_setting(pool, row); };
    const auto i32 = [](std::string_view t) { return setting_text::parse_i32(t); };

    PlayerSettings s;
    s.volume = volume_from(view(text(setting::volume)));
    s.normalize = flag(setting::normalize);
    s.mono = flag(setting::mono);
    s.balance = clamped_integer<std::int16_t>(view(text(setting::balance)), i32, 0, -100, 100);
    s.stereo_width = clamped_integer<std::int16_t>(view(text(setting::stereo_width)), i32, 100, 0, 200);
    {
        const auto stored = text(setting::crossfade_ms);
        // Unlike the clamped settings, this one gets no upper limit here; missing or unparsable
        // text gives 0.
        s.crossfade_ms = (stored ? setting_text::parse_u32(*stored) : std::nullopt).value_or(0);
    }
    s.dsd_precision = dsd_precision_from(view(text(setting::dsd_precision)));
    s.dsd_dop = flag(setting::dsd_dop);
    s.match_source_rate = flag(setting::match_source_rate);
    s.pause_on_device_loss = flag(setting::pause_on_device_loss);
    s.keep_awake = flag(setting::keep_awake);
    s.replaygain = flag(setting::replaygain);
    s.replaygain_preamp = clamped_float(view(text(setting::replaygain_preamp)), 0.0F, -15.0F, 15.0F);
    s.replaygain_fallback = clamped_float(view(text(setting::replaygain_fallback)), 0.0F, -15.0F, 15.0F);
    s.replaygain_prevent_clipping = flag(setting::replaygain_prevent_clipping);
    s.replaygain_mode = replaygain_mode_from(view(text(setting::replaygain_mode)));
    s.gapless = flag(setting::gapless);
    s.playback_speed = clamped_float(view(text(setting::playback_speed)), 1.0F, 0.5F, 2.0F);
    s.keep_pitch = keep_pitch_from(view(text(setting::keep_pitch)));
    s.pitch_semitones = clamped_integer<std::int32_t>(view(text(setting::pitch_semitones)), i32, 0, -12, 12);
    s.eq_enabled = flag(setting::eq_enabled);
    s.eq_bands = eq_bands_from(view(text(setting::eq_bands)));
    s.smart_crossfade = flag(setting::smart_crossfade);
    s.dynamic_crossfade = flag(setting::dynamic_crossfade);
    s.automix = flag(setting::automix);
    s.visualizer = flag(setting::visualizer);
    return s;
}

}  // namespace larkspin::preferences

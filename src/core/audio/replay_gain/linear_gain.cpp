/*
 * Picks one gain and its peak, adds the pre-amplification, clamps the sum, caps it by the peak and
 * converts the decibels to a linear factor.
 */
#include "core/audio/replay_gain/linear_gain.hpp"

#include <algorithm>
#include <cmath>

namespace larkspin::replay_gain {
namespace {

constexpr double kMinTotalDb = -30.0;
constexpr double kMaxTotalDb = 12.0;

bool usable(const std::optional<double>& v) noexcept { return v && std::isfinite(*v); }

struct Choice {
    double gain_db;
    std::optional<double> peak;
};

Choice choose(const ReplayGainValues& v, const ReplayGainSettings& s, bool prefer_track) noexcept {
    const bool album = s.mode == ReplayGainMode::Album || (s.mode == ReplayGainMode::Automatic && !prefer_track);
    // A missing or non-finite album gain falls through to the track gain, even in album mode.
    if (album && usable(v.album_gain_db)) return {*v.album_gain_db, v.album_peak ? v.album_peak : v.track_peak};
    return {usable(v.track_gain_db) ? *v.track_gain_db : s.fallback_db, v.track_peak};
}

}  // namespace

float linear_gain(const ReplayGainValues& values, const ReplayGainSettings& settings, bool prefer_track) noexcept {
    if (!settings.enabled) return 1.0F;
    const Choice c = choose(values, settings, prefer_track);
    double total = std::clamp(c.gain_db + settings.preamp_db, kMinTotalDb, kMaxTotalDb);
    if (settings.prevent_clipping && c.peak && std::isfinite(*c.peak) && *c.peak > 0.0) {
        // A peak of 0.5 allows about +6.02 dB, a factor of 2 that lifts it to full scale. Applied
        // after the clamp, this cap can go below kMinTotalDb.
        double limit = -20.0 * std::log10(*c.peak);
        if (values.peak_untrusted) limit = std::min(limit, 0.0);
        total = std::min(total, limit);
    }
    if (total == 0.0) return 1.0F;
    const auto factor = static_cast<float>(std::pow(10.0, total / 20.0));
    // A NaN total, as from a NaN setting, gives unity gain.
    return std::isfinite(factor) ? factor : 1.0F;
}

}  // namespace larkspin::replay_gain

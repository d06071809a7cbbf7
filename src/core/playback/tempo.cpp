#include "core/playback/tempo.hpp"

#include <cmath>

namespace larkspin::tempo {
namespace {

constexpr double kMaxRate = 4294967295.0;
// The largest float below 2^32; it and everything above saturate.
constexpr float kSaturateFrom = 4294967040.0f;

}  // namespace

std::uint32_t effective_sample_rate(const playback::TempoSettings& settings, std::uint32_t rate) {
    const float s = settings.keep_pitch ? 1.0f : settings.speed;
    if (settings.pitch_semitones != 0.0f || std::isnan(settings.pitch_semitones)) {
        const double shift = std::pow(2.0, static_cast<double>(settings.pitch_semitones) / 12.0);
        double r = std::round(shift * static_cast<double>(s) * static_cast<double>(rate) / 10.0) * 10.0;
        // fmax/fmin drop a NaN operand, so an undefined rate ends at the floor.
        r = std::fmin(std::fmax(r, 10.0), kMaxRate);
        return static_cast<std::uint32_t>(r);
    }
    const float r = std::fmax(s * static_cast<float>(rate), 1.0f);
    if (r < 0.0f) return 0;
    if (r >= kSaturateFrom) return 4294967295u;
    return static_cast<std::uint32_t>(r);
}

}  // namespace larkspin::tempo

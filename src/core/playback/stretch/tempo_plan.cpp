/*
 * Decides whether a stream needs the stretcher, which ratio it runs at, and whether new settings
 * can keep the current setup.
 */
#include "core/playback/stretch/tempo_plan.hpp"

#include <cmath>

namespace larkspin::tempo {
namespace {

constexpr std::uint32_t kReferenceRate = 48000;

}  // namespace

bool needs_stretcher(const playback::TempoSettings& settings) {
    if (settings.pitch_semitones != 0.0f) return true;  // also true for NaN
    return settings.keep_pitch && std::fabs(settings.speed - 1.0f) > 0x1p-23f;
}

double stretch_ratio(const playback::TempoSettings& settings, std::uint32_t source_rate) {
    const std::uint32_t effective = effective_sample_rate(settings, source_rate);
    // Dividing by the rounded effective rate lets the stretcher make up for that rounding. At
    // 48,000 Hz with keep_pitch and speed 1.5 the ratio is 1.5; a shift of 12 doubles the rate and
    // makes it 0.75.
    return static_cast<double>(settings.speed) * static_cast<double>(source_rate) / static_cast<double>(effective);
}

bool same_tempo_plan(const playback::TempoSettings& a, const playback::TempoSettings& b) {
    const std::uint32_t rate_a = effective_sample_rate(a, kReferenceRate);
    const std::uint32_t rate_b = effective_sample_rate(b, kReferenceRate);
    if (rate_a != rate_b) return false;
    const bool stretch_a = needs_stretcher(a);
    if (stretch_a != needs_stretcher(b)) return false;
    if (!stretch_a) return true;
    // Speeds 1.5 and 2 with keep_pitch share a rate and differ only here.
    return stretch_ratio(a, kReferenceRate) == stretch_ratio(b, kReferenceRate);
}

}  // namespace larkspin::tempo

/*
 * Applies the six-band equaliser to interleaved samples in place. Each call to process first
 * settles whether the filters must be designed again from the shared block, then runs the channels
 * one by one through the pre-gain and the band cascade. The delay values and the current pre-gain
 * persist between calls, which keeps the signal continuous across block borders.
 */
#include "core/dsp/equalizer.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace larkspin::eq {
namespace {

constexpr std::size_t kCurvePoints = 1024;
constexpr float kMinus1Db = 0.8912509f;
// A flat curve evaluates to 1 only within rounding; peaks up to this value leave the pre-gain at
// exactly 1.
constexpr double kPeakThreshold = 1.001;
// The block's gains are meant to stay within +-12 dB; anything beyond is clamped so
// that a stray writer cannot overflow the design into infinities.
constexpr std::int16_t kMaxTenthsDb = 120;

// Evaluates the filter's transfer function on the unit circle at angle w in radians per sample; z1
// and z2 stand for delays of one and two samples.
double band_magnitude(const BiquadCoefficients& c, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2;
    const std::complex<double> den = 1.0 + double(c.a1) * z1 + double(c.a2) * z2;
    return std::abs(num) / std::abs(den);
}

double cascade_magnitude(const std::array<BiquadCoefficients, kBandCount>& bands, double hz, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double m = 1.0;
    for (const auto& c : bands) m *= band_magnitude(c, w);
    return m;
}

}  // namespace

BiquadCoefficients design_peaking_band(float centre_hz, std::int16_t tenths_db, float sample_rate) {
    // Both tests are negated so that a NaN rate or centre also yields the identity. At 22050 Hz
    // the 15000 Hz band lies above the 11025 Hz limit and passes the signal unchanged.
    if (!(sample_rate > 0.0f) || !(centre_hz < sample_rate * 0.5f)) return {};
    const auto tenths = std::clamp<std::int16_t>(tenths_db, -kMaxTenthsDb, kMaxTenthsDb);
    const float gain_db = static_cast<float>(tenths) / 10.0f;
    // Dividing by 40 gives the square root of the linear gain, because the response at the centre
    // is a squared: +12 dB gives a of about 1.995 and a peak of about 3.98. At 0 dB a is 1, so
    // numerator and denominator match and the band is neutral.
    const float a = std::pow(10.0f, gain_db / 40.0f);
    const float w = 2.0f * std::numbers::pi_v<float> * centre_hz / sample_rate;
    const float alpha = std::sin(w) / 1.414f;
    const float cos_w = std::cos(w);
    const float a0 = 1.0f + alpha / a;
    BiquadCoefficients c;
    c.b0 = (1.0f + alpha * a) / a0;
    c.b1 = -2.0f * cos_w / a0;
    c.b2 = (1.0f - alpha * a) / a0;
    c.a1 = -2.0f * cos_w / a0;
    c.a2 = (1.0f - alpha / a) / a0;
    return c;
}

double cascade_peak_magnitude(const std::array<BiquadCoefficients, kBandCount>& bands, float sample_rate) {
    const double rate = sample_rate;
    const double start = std::min(0.49 * rate, 20.0);
    const double end = std::min(0.49 * rate, 20000.0);
    double peak = 0.0;
    auto take = [&](double m) {
        if (!std::isnan(m)) peak = std::max(peak, m);
    };
    for (std::size_t j = 0; j < kCurvePoints; ++j) {
        const double hz = start * std::pow(end / start, double(j) / double(kCurvePoints - 1));
        take(cascade_magnitude(bands, hz, rate));
    }
    // A band's own peak can fall between two grid points, so the centres are measured as well.
    for (float centre : kBandCentresHz) {
        if (double(centre) < rate * 0.5) take(cascade_magnitude(bands, centre, rate));
    }
    return peak;
}

float headroom_pre_gain(double peak) {
    // A peak of 3.98 gives about 0.224, which brings the loudest point down to about 0.891.
    return peak > kPeakThreshold ? static_cast<float>(double(kMinus1Db) / peak) : 1.0f;
}

Equalizer::Equalizer() : design_rate_(std::numeric_limits<float>::quiet_NaN()) {
    channel_states_.reserve(kReservedChannels);
}

void Equalizer::redesign(const EqBlock& block, float sample_rate) noexcept {
    for (std::size_t i = 0; i < kBandCount; ++i) {
        coefficients_[i] =
            design_peaking_band(kBandCentresHz[i], block.eq_bands[i].load(std::memory_order_relaxed), sample_rate);
    }
    target_pre_gain_ = sample_rate > 0.0f ? headroom_pre_gain(cascade_peak_magnitude(coefficients_, sample_rate)) : 1.0f;
    design_rate_ = sample_rate;
}

void Equalizer::process(std::span<float> samples, std::size_t channels, float sample_rate, EqBlock& block) noexcept {
    if (samples.empty() || channels == 0 || block.eq_enabled.load(std::memory_order_relaxed) == 0) return;

    // The acquire side pairs with the release store in publish_bands, so gains stored before the
    // flag are visible to redesign. Clearing the flag before reading means gains published during
    // a redesign raise it again and are taken by a later block.
    const bool changed = block.eq_changed.exchange(0, std::memory_order_acq_rel) != 0;
    if (changed || sample_rate != design_rate_) redesign(block, sample_rate);

    // Grows only past the reserved channel count; the states of channels in use
    // carry over across blocks and redesigns.
    if (channel_states_.size() < channels) channel_states_.resize(channels, ChannelState{});

    const std::size_t frames = samples.size() / channels;
    const float target = target_pre_gain_;
    if (frames == 0) {
        current_pre_gain_ = target;
        return;
    }
    // Going from 1 to 0.224 starts at 0.224, so the cut covers the whole block; going from 0.224
    // to 1 starts at 0.224 and ramps up.
    const float start = std::isnan(target) ? current_pre_gain_ : std::fmin(current_pre_gain_, target);
    for (std::size_t ch = 0; ch < channels; ++ch) {
        filter_channel(samples.data() + ch, frames, channels, channel_states_[ch], start, target);
    }
    current_pre_gain_ = target;
}

// One channel at a time keeps its twelve delay values in registers; channels are
// independent, so the result equals a frame-by-frame walk.
void Equalizer::filter_channel(float* first, std::size_t frames, std::size_t stride, ChannelState& state,
                               float start, float target) const noexcept {
    const bool unity = start == 1.0f && target == 1.0f;
    const bool flat = start == target;
    const float step = target - start;
    const float frame_count = static_cast<float>(frames);
    std::array<float, 2 * kBandCount> z = state;
    const auto c = coefficients_;

    float* p = first;
    for (std::size_t n = 1; n <= frames; ++n, p += stride) {
        float x = *p;
        if (!unity) {
            if (flat) {
                x *= target;
            } else {
                // Counting from 1 and pinning the last frame makes the ramp end exactly on the
                // target: 0.5 to 1 over four frames gives 0.625, 0.75, 0.875 and 1.
                x *= n == frames ? target : start + static_cast<float>(n) * step / frame_count;
            }
        }
        for (std::size_t b = 0; b < kBandCount; ++b) {
            // Transposed direct form II. The first delay value must be updated before the second,
            // since it still needs the second's old value; the output then feeds the next band.
            const float y = c[b].b0 * x + z[2 * b];
            z[2 * b] = c[b].b1 * x - c[b].a1 * y + z[2 * b + 1];
            z[2 * b + 1] = c[b].b2 * x - c[b].a2 * y;
            x = y;
        }
        *p = x;
    }
    state = z;
}

}  // namespace larkspin::eq

#pragma once
// The six-band graphic equaliser of the decoder thread: one peaking biquad per
// band, run in single precision, behind a headroom pre-gain that keeps the loudest
// point of the whole curve 1 dB below unity. The pre-gain falls at once and rises
// linearly over one block, so boosting a band never clips and releasing it never
// clicks.
//
// Owned and called by the decoder thread only. `process` runs on the real-time
// path: it allocates nothing, takes no lock and never logs (the channel-state list
// grows only when a block has more channels than any before, and room for
// `kReservedChannels` is taken up front).
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/dsp/eq_block.hpp"

namespace larkspin::eq {

// One band's filter, normalised so that a0 = 1.
struct BiquadCoefficients {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

// Peaking filter for one band: centre `centre_hz`, gain `tenths_db` / 10 dB,
// alpha = sin(w) / 1.414. A centre at or above half the sample rate, or a rate
// that is not above 0, gives the identity: such a filter would have poles outside
// the unit circle and turn the signal (and the carried delay values) into
// infinities that no later block recovers from.
BiquadCoefficients design_peaking_band(float centre_hz, std::int16_t tenths_db, float sample_rate);

// Largest magnitude of the cascade over 1024 log-spaced frequencies from
// min(0.49 R, 20) to min(0.49 R, 20000) Hz plus every band centre below R / 2,
// evaluated in double precision; NaN magnitudes are ignored (0 when none is left).
double cascade_peak_magnitude(const std::array<BiquadCoefficients, kBandCount>& bands, float sample_rate);

// Pre-gain wanted for a curve whose loudest point is `peak`: -1 dB below unity
// relative to it when it rises above 1.001, else 1.
float headroom_pre_gain(double peak);

class Equalizer {
public:
    static constexpr std::size_t kReservedChannels = 8;  // up to 7.1 without growing

    Equalizer();

    // Filters the whole frames of `samples` (interleaved, `channels` per frame) in
    // place; a trailing partial frame is left untouched. Does nothing when the
    // block is empty, `channels` is 0 or the block is switched off (a raised
    // changed flag then stays raised). Takes new gains when `block.eq_changed` was
    // raised and redesigns when the sample rate differs from the last design.
    void process(std::span<float> samples, std::size_t channels, float sample_rate, EqBlock& block) noexcept;

    const std::array<BiquadCoefficients, kBandCount>& coefficients() const { return coefficients_; }
    float current_pre_gain() const { return current_pre_gain_; }
    float target_pre_gain() const { return target_pre_gain_; }
    float design_rate() const { return design_rate_; }

private:
    // Two delay values (z1, z2) per band, band by band.
    using ChannelState = std::array<float, 2 * kBandCount>;

    void redesign(const EqBlock& block, float sample_rate) noexcept;
    void filter_channel(float* first, std::size_t frames, std::size_t stride, ChannelState& state, float start,
                        float target) const noexcept;

    std::vector<ChannelState> channel_states_;
    std::array<BiquadCoefficients, kBandCount> coefficients_{};
    float design_rate_;  // NaN until the first design, so the first block always designs
    float current_pre_gain_ = 1.0f;
    float target_pre_gain_ = 1.0f;
};

}  // namespace larkspin::eq

// The spectral processing of one block of the phase vocoder, all in single
// precision.
#include <algorithm>
#include <cmath>

#include "core/stretch_engine/engine.hpp"

namespace larkspin::stretch_engine {
namespace {

constexpr float kTiny = 1e-15f;

// The band's new output: the predicted phase with the input's magnitude; the
// input itself when the prediction has no usable direction.
Complex make_output(float energy, Complex input, Complex phase) noexcept {
    float n = norm(phase);
    if (n <= kTiny) {
        phase = input;
        n = norm(input) + kTiny;
    }
    return phase * std::sqrt(energy / n);
}

}  // namespace

void Engine::process_spectrum() noexcept {
    if (new_spectrum_) rotate_to_new_block();
    predict_in_time();
    predict_in_frequency();
    if (new_spectrum_)
        for (Band& b : band_state_) b.previous_input = b.input;
}

// Moves the last output and the previous analysis to the time origin of the new
// block.
void Engine::rotate_to_new_block() noexcept {
    for (std::size_t c = 0; c < channels_; ++c) {
        for (std::size_t k = 0; k < bands_; ++k) {
            Band& b = band(c, k);
            b.output = b.output * rotation_[k];
            b.previous_input = b.previous_input * rotation_[k];
        }
    }
}

void Engine::predict_in_time() noexcept {
    for (std::size_t c = 0; c < channels_; ++c) {
        for (std::size_t k = 0; k < bands_; ++k) {
            Band& b = band(c, k);
            Prediction& p = prediction(c, k);
            b.input_energy = norm(b.input);
            const float previous_energy = p.energy;
            p.energy = b.input_energy;
            p.input = b.input;
            const float scale = std::max(previous_energy, b.input_energy) + kTiny;
            const Complex advanced = b.output * (b.input * conj(b.previous_input));
            b.output = {advanced.re / scale, advanced.im / scale};
        }
    }
}

Complex Engine::interp(std::size_t channel, float x) const noexcept {
    const auto bands = static_cast<float>(bands_);
    // Outside [-1, bands) both neighbours are zero (and a NaN position is too).
    if (!(x >= -1.0f) || !(x < bands)) return {};
    // floor without a library call (the baseline target has no rounding
    // instruction): truncate, then step down for negative fractions.
    auto index = static_cast<std::ptrdiff_t>(x);
    if (static_cast<float>(index) > x) --index;
    const auto j = static_cast<float>(index);
    const Band* row = band_state_.data() + channel * bands_;
    const auto n = static_cast<std::ptrdiff_t>(bands_);
    const Complex lower = index >= 0 ? row[index].input : Complex{};
    const Complex upper = index + 1 < n ? row[index + 1].input : Complex{};
    return lower + (upper - lower) * (x - j);
}

float Engine::draw(float lo, float tf) noexcept {
    const std::uint32_t r = random_();
    return lo + (tf - lo) * static_cast<float>(r >> 8) * 0x1p-24f;
}

void Engine::predict_in_frequency() noexcept {
    const float tf = std::max(time_factor_, 0.5f);
    const bool randomised = tf > 2.0f;
    const float lo = 4.0f - tf;
    const std::size_t long_step = long_step_;
    const auto long_f = static_cast<float>(long_step);

    // Bands finish in increasing order: lower neighbours already hold this
    // block's final output, upper ones still their time prediction.
    for (std::size_t k = 0; k < bands_; ++k) {
        std::size_t m = 0;
        float loudest = prediction(0, k).energy;
        for (std::size_t c = 1; c < channels_; ++c) {
            if (prediction(c, k).energy > loudest) {
                loudest = prediction(c, k).energy;
                m = c;
            }
        }
        const Prediction p = prediction(m, k);
        Band* o = band_state_.data() + m * bands_;
        const auto kf = static_cast<float>(k);
        Complex phase{};
        if (k >= 1) {
            const float f = randomised ? draw(lo, tf) : tf;
            phase += o[k - 1].output * (p.input * conj(interp(m, kf - f)));
            if (k >= long_step) phase += o[k - long_step].output * (p.input * conj(interp(m, kf - long_f * f)));
        }
        if (k + 1 < bands_) {
            const float f = randomised ? draw(lo, tf) : tf;
            const Prediction& up = prediction(m, k + 1);
            phase += o[k + 1].output * conj(up.input * conj(interp(m, static_cast<float>(k + 1) - f)));
            if (k + long_step < bands_) {
                const Prediction& far = prediction(m, k + long_step);
                phase += o[k + long_step].output *
                         conj(far.input * conj(interp(m, static_cast<float>(k + long_step) - long_f * f)));
            }
        }
        o[k].output = make_output(p.energy, p.input, phase);
        // Every other channel keeps its own magnitude and its phase offset to
        // the loudest channel's input.
        for (std::size_t c = 0; c < channels_; ++c) {
            if (c == m) continue;
            const Prediction& q = prediction(c, k);
            band(c, k).output = make_output(q.energy, q.input, o[k].output * (q.input * conj(p.input)));
        }
    }
}

}  // namespace larkspin::stretch_engine

/*
 * Runs the time side of the stretch: it feeds input history, decides when a block starts and hands
 * out finished frames. process emits output frame by frame and calls start_block whenever a full
 * interval has gone out; start_block analyses the history, lets process_spectrum fill each band's
 * output and synthesises the result. Long silence takes the cheaper bypass path instead. seek and
 * flush handle the two ends of a stream, and block timing carries over from one process call to
 * the next.
 */
#include "core/stretch_engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

namespace larkspin::stretch_engine {
namespace {

// Compared with the sum of squares over a whole call, not an average: a single sample of 1e-7 adds
// 1e-14 and already counts as sound.
constexpr float kSilence = 1e-15f;
constexpr float kResetWeight = 0.1f;

}  // namespace

tl::expected<Engine, std::string> Engine::create(std::size_t channels, std::size_t block, std::size_t interval) {
    if (channels == 0 || block == 0 || interval == 0 || interval > block)
        return tl::make_unexpected("stretch engine: bad configuration");
    auto stft = Stft::configure(channels, block, interval + 1, interval);
    if (!stft) return tl::make_unexpected(stft.error());
    // The buffers below may throw while being sized. Callers get an error value instead, which
    // matters to stretch_create: it is noexcept, so an escaping exception would end the program.
    try {
        Engine engine(std::move(*stft));
        engine.channels_ = channels;
        engine.block_ = block;
        engine.interval_ = interval;
        engine.bands_ = engine.stft_.bands();
        const std::size_t n = engine.stft_.fft_size();
        // Spacing in bands, about N / H: an FFT size of 4096 with an interval of 1024 gives 4.
        engine.long_step_ = static_cast<std::size_t>(
            std::round(static_cast<float>(n) / static_cast<float>(interval)));
        engine.band_state_.assign(channels * engine.bands_, Band{});
        engine.predictions_.assign(channels * engine.bands_, Prediction{});
        // Large enough for the longest run copy_input or seek puts in it.
        engine.scratch_.assign(block + interval, 0.0f);
        // Rotation of band k over one hop: band centres sit half a bin up.
        engine.rotation_.resize(engine.bands_);
        const double pi = std::numbers::pi;
        const double hop = static_cast<double>(interval) / static_cast<double>(n);
        const Complex first{static_cast<float>(std::cos(pi * hop)), static_cast<float>(std::sin(pi * hop))};
        const Complex step{static_cast<float>(std::cos(2.0 * pi * hop)), static_cast<float>(std::sin(2.0 * pi * hop))};
        // Each product adds 2 pi H / N to the angle. With H / N = 1/4, band 0 turns by 45 degrees
        // and band 1 by 135.
        Complex rot = first;
        for (std::size_t k = 0; k < engine.bands_; ++k) {
            engine.rotation_[k] = rot;
            rot = rot * step;
        }
        return engine;
    } catch (const std::bad_alloc&) {
        return tl::make_unexpected("stretch engine: out of memory");
    } catch (const std::length_error&) {
        return tl::make_unexpected("stretch engine: block too large");
    }
}

Engine::Engine(Stft stft) noexcept : stft_(std::move(stft)) {}

void Engine::clear_block_state() noexcept {
    // The maximum exceeds any interval, so the next output frame starts a block at once.
    // start_block zeroes the counter before process increments it, so it does not wrap.
    samples_since_block_ = UINT64_MAX;
    new_spectrum_ = false;
    reanalyse_previous_ = false;
}

// Writes input frames up to `position` into the history; only the newest B + H
// frames of a jump matter, older ones are skipped.
void Engine::copy_input(std::span<const float> input, std::int64_t position, std::int64_t& copied) noexcept {
    if (position > copied) {
        const std::size_t k = static_cast<std::size_t>(
            std::min<std::int64_t>(position - copied, static_cast<std::int64_t>(block_ + interval_)));
        // With B + H = 5000 and a jump from 0 to 8000, k is 5000 and copying starts at frame 3000.
        const std::size_t first = static_cast<std::size_t>(position) - k;
        for (std::size_t c = 0; c < channels_; ++c) {
            for (std::size_t i = 0; i < k; ++i) scratch_[i] = input[(first + i) * channels_ + c];
            stft_.write_input(c, std::span<const float>(scratch_.data(), k));
        }
        // Advanced once, after all channels are written, so that they stay aligned.
        stft_.advance_input(k);
    }
    copied = position;
}

void Engine::start_block(std::span<const float> input, std::int64_t input_offset, std::int64_t& copied) noexcept {
    samples_since_block_ = 0;
    const std::int64_t input_interval = input_offset - previous_input_offset_;
    previous_input_offset_ = input_offset;
    copy_input(input, input_offset, copied);

    const auto h = static_cast<std::int64_t>(interval_);
    new_spectrum_ = did_seek_ || input_interval > 0;
    // An advance within one frame of H needs no second analysis: for H = 1024 that is 1023 to
    // 1025. After a seek both spectra are always redone.
    if (new_spectrum_) reanalyse_previous_ = did_seek_ || std::llabs(input_interval - h) > 1;
    // Output interval over input interval: 1024 / 512 gives 2, half speed. The floor of 1 avoids
    // dividing by zero when the input stands still.
    time_factor_ = did_seek_ ? seek_time_factor_
                             : static_cast<float>(interval_) / static_cast<float>(std::max<std::int64_t>(1, input_interval));
    did_seek_ = false;

    if (new_spectrum_ && reanalyse_previous_) {
        for (std::size_t c = 0; c < channels_; ++c) {
            stft_.analyse(c, interval_);
            const auto spectrum = stft_.spectrum(c);
            for (std::size_t k = 0; k < bands_; ++k) band(c, k).previous_input = spectrum[k];
        }
    }
    if (new_spectrum_) {
        for (std::size_t c = 0; c < channels_; ++c) {
            stft_.analyse(c, 0);
            const auto spectrum = stft_.spectrum(c);
            for (std::size_t k = 0; k < bands_; ++k) band(c, k).input = spectrum[k];
        }
    }
    process_spectrum();
    for (std::size_t c = 0; c < channels_; ++c) {
        auto spectrum = stft_.spectrum(c);
        for (std::size_t k = 0; k < bands_; ++k) spectrum[k] = band(c, k).output;
        stft_.synthesise(c);
    }
}

void Engine::bypass(std::span<const float> input, std::span<float> output) noexcept {
    // Runs once per silent stretch, so phases from before the silence do not leak into the sound
    // after it. process and seek set the flag again when they meet sound.
    if (silence_first_) {
        silence_first_ = false;
        clear_block_state();
        for (Band& b : band_state_) b = Band{};
    }
    const std::size_t n_in = input.size() / channels_;
    const std::size_t n_out = output.size() / channels_;
    if (n_in > 0) {
        // Input repeats when output is longer: 2 frames in and 5 out gives frames 0, 1, 0, 1, 0.
        // The n_in test keeps the modulo away from zero.
        for (std::size_t i = 0; i < n_out; ++i)
            for (std::size_t c = 0; c < channels_; ++c)
                output[i * channels_ + c] = input[(i % n_in) * channels_ + c];
    } else {
        std::fill(output.begin(), output.end(), 0.0f);
    }
    // History is fed even here, so the first block after the silence sees the true preceding
    // input.
    std::int64_t copied = 0;
    copy_input(input, static_cast<std::int64_t>(n_in), copied);
}

void Engine::process(std::span<const float> input, std::span<float> output) noexcept {
    const std::size_t n_in = input.size() / channels_;
    const std::size_t n_out = output.size() / channels_;

    float energy = 0.0f;
    for (std::size_t i = 0; i < n_in * channels_; ++i) energy += input[i] * input[i];
    if (energy < kSilence) {
        // Silence takes the normal path until 2 * B input frames of it have been counted across
        // calls, which gives earlier sound time to play out.
        if (silence_count_ >= 2 * block_) {
            bypass(input, output);
            return;
        }
        silence_count_ += n_in;
    } else {
        silence_count_ = 0;
        silence_first_ = true;
    }

    std::int64_t copied = 0;
    const float in_frames = static_cast<float>(n_in);
    const float out_frames = static_cast<float>(n_out);
    for (std::size_t t = 0; t < n_out; ++t) {
        if (samples_since_block_ >= interval_) {
            // Maps the output frame to its input position: with 512 frames in and 1024 out, frame
            // 256 falls on input frame 128.
            const float position = static_cast<float>(t) * in_frames / out_frames;
            start_block(input, static_cast<std::int64_t>(std::round(position)), copied);
        }
        ++samples_since_block_;
        for (std::size_t c = 0; c < channels_; ++c) output[t * channels_ + c] = stft_.output_at(c, 0);
        stft_.move_output(1);
    }
    copy_input(input, static_cast<std::int64_t>(n_in), copied);
    // Rebases the offset to the next call's input. A block at 400 of 512 becomes -112, so one at
    // 400 in the next call sees an advance of 512.
    previous_input_offset_ -= static_cast<std::int64_t>(n_in);
}

void Engine::seek(std::span<const float> input, double rate) noexcept {
    const std::size_t length = block_ + interval_;
    const std::size_t n_in = input.size() / channels_;
    const std::size_t used = std::min(length, n_in);
    float energy = 0.0f;
    for (std::size_t c = 0; c < channels_; ++c) {
        std::fill(scratch_.begin(), scratch_.end(), 0.0f);
        for (std::size_t i = 0; i < used; ++i) {
            const float x = input[(n_in - used + i) * channels_ + c];
            // Right-aligned, so short input has zeros before it: 2 frames in a length of 5 land at
            // 3 and 4.
            scratch_[length - used + i] = x;
            energy += x * x;
        }
        stft_.write_input(c, scratch_);
    }
    stft_.advance_input(length);
    if (energy >= kSilence) {
        silence_count_ = 0;
        silence_first_ = true;
    }
    did_seek_ = true;
    // For H = 1024, rate 0.5 gives 2. A rate of zero or below falls back to H, the same ceiling
    // start_block applies.
    seek_time_factor_ = static_cast<double>(interval_) * rate > 1.0 ? static_cast<float>(1.0 / rate)
                                                                     : static_cast<float>(interval_);
}

void Engine::flush(std::span<float> output) noexcept {
    const std::size_t n_out = output.size() / channels_;
    stft_.finish_output(1.0f, 0);
    const std::size_t plain = std::min(block_, n_out);
    // With B = 4096 and 3000 frames wanted, 3000 are plain and the other 1096 are folded back.
    // With 1000 wanted, 1000 are folded and the rest is dropped.
    const std::size_t folded = std::min(block_ - plain, n_out);
    for (std::size_t c = 0; c < channels_; ++c) {
        for (std::size_t i = 0; i < plain; ++i) output[i * channels_ + c] = stft_.output_at(c, i);
        // Odd reflection around the end pulls the last frames toward zero.
        for (std::size_t i = 0; i < folded; ++i)
            output[(n_out - 1 - i) * channels_ + c] -= stft_.output_at(c, plain + i);
    }
    // Has to follow the reads above, since it clears the output they take from.
    stft_.reset(kResetWeight);
    for (Band& b : band_state_) {
        b.previous_input = {};
        b.output = {};
    }
}

void Engine::reset() noexcept {
    stft_.reset(kResetWeight);
    // With -1, a first block at input position 0 counts as an advance of 1 and is analysed; 0
    // would look like no new input.
    previous_input_offset_ = -1;
    for (Band& b : band_state_) b = Band{};
    silence_count_ = 0;
    did_seek_ = false;
    clear_block_state();
}

}  // namespace larkspin::stretch_engine

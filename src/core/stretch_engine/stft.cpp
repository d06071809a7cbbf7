/*
 * Keeps a ring buffer on each side of the transform. Samples in the input ring are windowed and
 * transformed by analyse into spectrum_, which synthesise turns back and adds to the output ring,
 * while window_products_ collects the weights that reads divide by. The channels share both ring
 * positions, so each channel is written or synthesised before the position moves on. Output must
 * be read before move_output clears it.
 */
#include "core/stretch_engine/stft.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "core/stretch_engine/window.hpp"

namespace larkspin::stretch_engine {

tl::expected<Stft, std::string> Stft::configure(std::size_t channels, std::size_t block,
                                                std::size_t extra_history, std::size_t interval) {
    if (channels == 0 || block == 0 || interval == 0 || interval > block)
        return tl::make_unexpected("stft: bad configuration");
    try {
        auto fft = ModifiedRealFft::create(transform_size(block));
        if (!fft) return tl::make_unexpected(fft.error());
        Stft stft(std::move(*fft));
        const std::size_t n = stft.fft_.size();
        stft.channels_ = channels;
        stft.block_ = block;
        // Rounds down, so a block of 5 has offset 2 and 3 samples from time zero on.
        stft.offset_ = block / 2;
        stft.input_length_ = block + extra_history;
        stft.input_ring_.assign(channels * stft.input_length_, 0.0f);
        stft.output_ring_.assign(channels * block, 0.0f);
        stft.window_products_.assign(block, 0.0f);
        stft.spectrum_.assign(channels * (n / 2), Complex{});
        stft.time_buffer_.assign(n, 0.0f);
        // The order matters: the window is built from block_, and reset sums the squares of that
        // window at hop distance.
        stft.set_interval(interval);
        stft.reset(0.1f);
        return stft;
    } catch (const std::bad_alloc&) {
        return tl::make_unexpected("stft: out of memory");
    } catch (const std::length_error&) {
        return tl::make_unexpected("stft: block too large");
    }
}

Stft::Stft(ModifiedRealFft fft) noexcept : fft_(std::move(fft)) {}

void Stft::set_interval(std::size_t interval) {
    interval_ = interval;
    window_ = kaiser_window(block_, interval);
}

void Stft::add_window_products() noexcept {
    // Analysis and synthesis share one window and one offset, so the product of
    // the two windows is simply w^2; the factor N cancels the unscaled inverse.
    const float n = static_cast<float>(fft_.size());
    for (std::size_t i = 0; i < block_; ++i) {
        float& wp = window_products_[(output_pos_ + i) % block_];
        wp += window_[i] * window_[i] * n;
    }
}

void Stft::reset(float weight) noexcept {
    input_pos_ = block_ % input_length_;
    output_pos_ = 0;
    std::fill(input_ring_.begin(), input_ring_.end(), 0.0f);
    std::fill(output_ring_.begin(), output_ring_.end(), 0.0f);
    std::fill(spectrum_.begin(), spectrum_.end(), Complex{});
    std::fill(window_products_.begin(), window_products_.end(), 0.0f);
    // With the output position at 0 the weights land at ring positions 0 to block - 1, so the loop
    // below needs no wrap. It runs downwards so that each sum picks up a finished one: with block
    // 6 and hop 2, position 3 takes in 5 before position 1 takes in 3.
    add_window_products();
    // Each position now gets the weights of all earlier blocks that overlap it.
    if (block_ > interval_)
        for (std::size_t i = block_ - interval_; i-- > 0;) window_products_[i] += window_products_[i + interval_];
    // The tiny floor keeps the division in output_at defined where no block has added weight: an
    // empty position reads as 0 / 1e-30, which is 0.
    for (float& wp : window_products_) wp = weight * wp + 1e-30f;
    move_output(interval_);
}

void Stft::write_input(std::size_t channel, std::span<const float> samples) noexcept {
    float* ring = input_ring_.data() + channel * input_length_;
    std::size_t pos = input_pos_;
    for (float s : samples) {
        ring[pos] = s;
        if (++pos == input_length_) pos = 0;
    }
}

void Stft::advance_input(std::size_t count) noexcept { input_pos_ = (input_pos_ + count) % input_length_; }

std::span<Complex> Stft::spectrum(std::size_t channel) noexcept {
    const std::size_t bands = fft_.size() / 2;
    return {spectrum_.data() + channel * bands, bands};
}

void Stft::analyse(std::size_t channel, std::size_t offset) noexcept {
    const std::size_t l = input_length_;
    const std::size_t n = fft_.size();
    const float* ring = input_ring_.data() + channel * l;
    // Adding two ring lengths keeps the unsigned difference from dropping below zero, since the
    // block and the reduced offset are each at most one length. With length 10, position 1, block
    // 4 and offset 2 this is 15 % 10 = 5, so the block covers 5 to 8.
    const std::size_t start = (input_pos_ + 2 * l - block_ - offset % l) % l;
    // Sample A is time zero; the samples before it wrap to the end with their
    // sign flipped, which the anti-periodic transform reads as negative time.
    std::size_t pos = start;
    for (std::size_t i = 0; i < block_; ++i) {
        const float v = window_[i] * ring[pos];
        if (i >= offset_)
            time_buffer_[i - offset_] = v;
        else
            time_buffer_[n - offset_ + i] = -v;
        if (++pos == l) pos = 0;
    }
    // The buffer may still hold the last inverse, so the gap between the two halves is cleared.
    // Block 5 in size 8 fills 0 to 2 and 6 to 7, leaving 3 to 5 to zero.
    std::fill(time_buffer_.begin() + static_cast<std::ptrdiff_t>(block_ - offset_),
              time_buffer_.begin() + static_cast<std::ptrdiff_t>(n - offset_), 0.0f);
    fft_.forward(time_buffer_, spectrum(channel));
}

void Stft::synthesise(std::size_t channel) noexcept {
    // All channels divide by the same weights, so they are added once per block; leaving out
    // channel 0 would make the other channels too loud.
    if (channel == 0) add_window_products();
    const std::size_t n = fft_.size();
    fft_.inverse(spectrum(channel), time_buffer_);
    float* ring = output_ring_.data() + channel * block_;
    std::size_t pos = output_pos_;
    for (std::size_t i = 0; i < block_; ++i) {
        if (i >= offset_)
            ring[pos] += window_[i] * time_buffer_[i - offset_];
        else
            ring[pos] += -window_[i] * time_buffer_[n - offset_ + i];
        if (++pos == block_) pos = 0;
    }
}

float Stft::output_at(std::size_t channel, std::size_t offset) const noexcept {
    const std::size_t p = (output_pos_ + offset) % block_;
    return output_ring_[channel * block_ + p] / window_products_[p];
}

void Stft::read_output(std::size_t channel, std::size_t offset, std::span<float> dest) const noexcept {
    for (std::size_t i = 0; i < dest.size(); ++i) dest[i] = output_at(channel, offset + i);
}

void Stft::move_output(std::size_t count) noexcept {
    std::size_t pos = output_pos_;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < channels_; ++c) output_ring_[c * block_ + pos] = 0.0f;
        window_products_[pos] = 1e-30f;
        if (++pos == block_) pos = 0;
    }
    output_pos_ = pos;
}

void Stft::finish_output(float strength, std::size_t offset) noexcept {
    float running_max = 0.0f;
    std::size_t pos = (output_pos_ + offset) % block_;
    for (std::size_t i = offset; i < block_; ++i) {
        float& wp = window_products_[pos];
        // With strength 1 the weights 3, 5, 2 become 3, 5, 5; with 0.5 the last becomes 3.5. The
        // maximum starts at offset, so weights before it do not count.
        running_max = std::max(running_max, wp);
        wp = wp + (running_max - wp) * strength;
        if (++pos == block_) pos = 0;
    }
}

}  // namespace larkspin::stretch_engine

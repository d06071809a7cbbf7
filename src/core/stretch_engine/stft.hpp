#pragma once
// The spectral front and back end of the time-stretch engine: a per-channel ring
// of input history, analysis of one windowed block of it into a half spectrum,
// synthesis of a half spectrum into an overlap-added output ring, and read-out
// divided by the accumulated window weights so that overlapping blocks
// reconstruct the signal at unit gain.
//
// Block B samples, hop H, transform size N (transform_size), N / 2 bands. Time
// zero of a block's spectrum is its sample A = B / 2, so input latency is B - A
// and output latency A. Everything is allocated by configure; the other
// operations never allocate, and every index is reduced modulo the ring length.
// Owned by one engine, used by one thread at a time.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/stretch_engine/complex.hpp"
#include "core/stretch_engine/modified_real_fft.hpp"

namespace larkspin::stretch_engine {

class Stft {
public:
    // Sizes every buffer for `channels` channels, blocks of `block` samples and an
    // input history of block + extra_history samples, then sets the hop (and the
    // windows) and resets with weight 0.1. Fails when the sizes make no sense
    // (0 channels, interval outside 1 .. block) or cannot be allocated.
    static tl::expected<Stft, std::string> configure(std::size_t channels, std::size_t block,
                                                     std::size_t extra_history, std::size_t interval);

    std::size_t channels() const noexcept { return channels_; }
    std::size_t block() const noexcept { return block_; }
    std::size_t interval() const noexcept { return interval_; }
    std::size_t fft_size() const noexcept { return fft_.size(); }
    std::size_t bands() const noexcept { return fft_.size() / 2; }
    std::size_t input_length() const noexcept { return input_length_; }
    std::size_t input_latency() const noexcept { return block_ - offset_; }
    std::size_t output_latency() const noexcept { return offset_; }
    std::size_t input_pos() const noexcept { return input_pos_; }
    std::size_t output_pos() const noexcept { return output_pos_; }
    std::span<const float> window() const noexcept { return window_; }
    std::span<const float> window_products() const noexcept { return window_products_; }

    // Empties history and output and seeds the window weights with `weight` times
    // their steady-state sum, so the first blocks fade in instead of being
    // amplified where few blocks overlap yet. Output position ends at H.
    void reset(float weight) noexcept;

    // Copies samples of one channel into the history from the write position on,
    // wrapping; the write position itself moves only through advance_input.
    void write_input(std::size_t channel, std::span<const float> samples) noexcept;
    void advance_input(std::size_t count) noexcept;

    // Spectrum of the block that ends `offset` samples before the write position.
    void analyse(std::size_t channel, std::size_t offset) noexcept;
    // Adds the inverse of the channel's spectrum into its output ring at the
    // output position (channel 0 also adds the block's window weights).
    void synthesise(std::size_t channel) noexcept;

    std::span<Complex> spectrum(std::size_t channel) noexcept;

    // dest[i] = ring / weight at output position + offset + i.
    void read_output(std::size_t channel, std::size_t offset, std::span<float> dest) const noexcept;
    // One sample of read_output.
    float output_at(std::size_t channel, std::size_t offset) const noexcept;
    // Clears `count` positions from the output position on and moves past them.
    void move_output(std::size_t count) noexcept;
    // Makes the remaining weights of the current block non-decreasing (fully so
    // with strength 1) so the tail of the last block is not amplified.
    void finish_output(float strength, std::size_t offset) noexcept;

private:
    Stft(ModifiedRealFft fft) noexcept;
    void set_interval(std::size_t interval);
    void add_window_products() noexcept;

    std::size_t channels_ = 0;
    std::size_t block_ = 0;
    std::size_t interval_ = 0;
    std::size_t offset_ = 0;  // A
    std::size_t input_length_ = 0;
    std::vector<float> input_ring_;  // input_length_ per channel
    std::size_t input_pos_ = 0;
    std::vector<float> output_ring_;  // block_ per channel
    std::size_t output_pos_ = 0;
    std::vector<float> window_products_;
    std::vector<float> window_;  // analysis and synthesis alike
    std::vector<Complex> spectrum_;  // bands per channel
    std::vector<float> time_buffer_;
    ModifiedRealFft fft_;
};

}  // namespace larkspin::stretch_engine

#pragma once
// Phase-vocoder time stretch of interleaved multi-channel audio. Every H output
// frames a block starts: the input around the matching input position is
// analysed, each band's phase is predicted from the previous output block (time
// direction) and from neighbouring bands of the same block (frequency direction,
// short and long steps), magnitudes come from the input, the phases of all
// channels are locked to the loudest channel of each band, and the block is
// resynthesised. Bands map to the same bands on output, so pitch is untouched.
//
// All buffers are sized by create; process, seek, flush and reset never allocate
// and take whole frames (a trailing partial frame is ignored).
// One engine belongs to one stream and is called by one thread at a time. The
// random generator has a fixed seed, so equal call sequences give equal bits.
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/stretch_engine/complex.hpp"
#include "core/stretch_engine/stft.hpp"

namespace larkspin::stretch_engine {

class Engine {
public:
    static constexpr std::uint32_t kSeed = 0x57524554;  // 1,465,009,492

    // channels >= 1, block B >= 1, interval H in 1 .. B. Fails for other values or
    // when the buffers cannot be allocated.
    static tl::expected<Engine, std::string> create(std::size_t channels, std::size_t block, std::size_t interval);

    std::size_t channels() const noexcept { return channels_; }
    std::size_t block() const noexcept { return block_; }
    std::size_t interval() const noexcept { return interval_; }
    std::size_t bands() const noexcept { return bands_; }
    // Input frames needed before output corresponds to input: B - B/2.
    std::size_t input_latency() const noexcept { return stft_.input_latency(); }
    // Frames by which output trails the analysed input: B/2.
    std::size_t output_latency() const noexcept { return stft_.output_latency(); }

    // Consumes `input` (whole frames) and writes exactly output.size() / channels
    // frames; the ratio of the two counts is the local stretch.
    void process(std::span<const float> input, std::span<float> output) noexcept;
    // Primes the history with the last B + H frames of `input` (zeros before
    // them) without output; the next block re-analyses both spectra and takes
    // 1 / rate as its time factor.
    void seek(std::span<const float> input, double rate) noexcept;
    // Ends a stream: writes the remaining output (at most B frames) with an odd
    // reflection of what follows folded onto the end, then clears the output side.
    void flush(std::span<float> output) noexcept;
    // Back to the just-created state, except for the predictions, the silence
    // flag and the random sequence.
    void reset() noexcept;

private:
    struct Band {
        Complex input;           // newest analysis
        Complex previous_input;  // analysis one interval earlier
        Complex output;          // output of the last block, then of this one
        float input_energy = 0.0f;
    };
    struct Prediction {
        float energy = 0.0f;
        Complex input;
    };

    explicit Engine(Stft stft) noexcept;
    void copy_input(std::span<const float> input, std::int64_t position, std::int64_t& copied) noexcept;
    void start_block(std::span<const float> input, std::int64_t input_offset, std::int64_t& copied) noexcept;
    void clear_block_state() noexcept;
    void bypass(std::span<const float> input, std::span<float> output) noexcept;

    // Spectral processing of one block (engine_spectrum.cpp).
    void process_spectrum() noexcept;
    void rotate_to_new_block() noexcept;
    void predict_in_time() noexcept;
    void predict_in_frequency() noexcept;
    Complex interp(std::size_t channel, float x) const noexcept;
    float draw(float lo, float tf) noexcept;

    Band& band(std::size_t c, std::size_t k) noexcept { return band_state_[c * bands_ + k]; }
    Prediction& prediction(std::size_t c, std::size_t k) noexcept { return predictions_[c * bands_ + k]; }

    std::size_t channels_ = 0;
    std::size_t block_ = 0;
    std::size_t interval_ = 0;
    std::size_t bands_ = 0;
    std::size_t long_step_ = 0;
    Stft stft_;
    std::vector<Band> band_state_;          // channel-major
    std::vector<Prediction> predictions_;   // channel-major
    std::vector<Complex> rotation_;         // exp(2 pi i (k + 1/2) H / N)
    std::vector<float> scratch_;            // B + H samples of one channel

    std::uint64_t samples_since_block_ = UINT64_MAX;
    bool new_spectrum_ = false;
    bool reanalyse_previous_ = false;
    float time_factor_ = 1.0f;
    // Input position of the last block relative to the current call's input; kept
    // in 64 bits so a long run of output-free calls cannot overflow it.
    std::int64_t previous_input_offset_ = -1;
    bool did_seek_ = false;
    float seek_time_factor_ = 1.0f;
    std::uint64_t silence_count_ = 0;
    bool silence_first_ = true;
    std::mt19937 random_{kSeed};
};

}  // namespace larkspin::stretch_engine

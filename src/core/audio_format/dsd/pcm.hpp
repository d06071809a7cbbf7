#pragma once
// DSD to PCM: a windowed-sinc low-pass over the one-bit stream (as +1 / -1),
// decimated by 64. The filter state persists across calls; a seek replaces the
// converter so that its warm-up starts again.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/audio_format/dsd/header.hpp"

namespace larkspin::dsd {

// One per converted stream, used by the decoder thread only.
class DsdToPcm {
public:
    // `taps` is raised to 64 when it is 64 or less.
    DsdToPcm(const DsdHeader& header, std::uint32_t taps);

    // Appends interleaved frames at output_rate(). `raw` holds whole frames of the
    // file's data (one byte or one block per channel).
    void process(std::span<const std::uint8_t> raw, std::vector<float>& out);

    std::uint32_t taps() const { return taps_; }
    std::uint32_t output_rate() const { return output_rate_; }
    const std::vector<float>& coefficients() const { return coefficients_; }

private:
    struct Channel {
        std::vector<float> history;  // the ring twice over, so every window is contiguous
        std::uint32_t write_index = 0;
        std::uint32_t bit_count = 0;
        std::uint32_t skip = 0;
        std::vector<float> output;  // this call's values
    };

    void run_channel(Channel& channel, std::span<const std::uint8_t> bytes);

    std::uint32_t taps_;
    std::size_t padded_taps_;           // taps rounded up to the kernel's width, zero coefficients after
    std::vector<float> coefficients_;   // taps_ values
    std::vector<float> padded_;         // padded_taps_ values
    std::uint32_t output_rate_;
    bool lsb_first_;
    std::optional<std::uint32_t> block_size_;
    std::vector<Channel> channels_;
    std::vector<std::vector<std::uint8_t>> lists_;  // reused per call
};

}  // namespace larkspin::dsd

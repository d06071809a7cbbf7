#pragma once
// How the analysis sees a decoded signal: one loudness weight per channel (the
// surround channels count more, the low-frequency effects channel not at all)
// and the integer factor by which tempo and key reduce the rate.
#include <cstdint>
#include <vector>

#include "core/media/channels_desc.hpp"

namespace larkspin::analysis {

// One weight per channel in the decoder's channel order; never empty.
std::vector<double> loudness_weights(const media::ChannelsDesc& channels);

struct Decimation {
    std::uint32_t factor = 1;
    double reduced_rate = 0.0;
};

// Brings rates of 11025 Hz and above down to between 11025 and 22050 Hz; lower
// rates stay as they are. `sample_rate` of at least 1.
Decimation decimation_for(std::uint32_t sample_rate);

}  // namespace larkspin::analysis

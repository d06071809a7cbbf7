#pragma once
// What a stream about to play asks of the output, and the output switch's answer.
// The decoder thread asks; the output slot opens the output that fits.
#include <cstdint>
#include <optional>

#include "core/audio/ring.hpp"

namespace larkspin::output {

// A format the output is opened for; an absent one means the device's own format
// (plain PCM at the output's configuration).
struct StreamFormat {
    std::optional<std::uint16_t> channels;  // given for DoP, absent for a rate request
    std::uint32_t rate = 0;                 // Hz; for DoP the carrier rate (DSD bit rate / 16)
    bool dop = false;                       // DSD packed into PCM frames
};

// A new ring producer when the output was reopened (the caller replaces its own
// with it), and whether the open output carries DoP.
struct SwitchOutcome {
    std::optional<audio::RingProducer> producer;
    bool dop_engaged = false;
};

}  // namespace larkspin::output

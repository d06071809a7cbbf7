/*
 * Builds DoP frames from words taken off the render feed, or idle frames when there are none. pack
 * hands the rest of the buffer to fill_idle once the ring runs short, and both step the caller's
 * marker counter once per frame, so the markers alternate across the change.
 */
#include "core/audio/exclusive/dop_pack.hpp"

#include <algorithm>

namespace larkspin::exclusive::dop_pack {

namespace {
std::uint8_t marker(std::uint64_t counter) { return (counter & 1) == 0 ? kMarkerEven : kMarkerOdd; }

void put(std::uint8_t* at, bool four_byte, std::uint8_t lo, std::uint8_t hi, std::uint8_t m) {
    if (four_byte) {
        at[0] = 0;
        at[1] = lo;
        at[2] = hi;
        at[3] = m;
    } else {
        at[0] = lo;
        at[1] = hi;
        at[2] = m;
    }
}
}  // namespace

void fill_idle(bool four_byte, std::span<std::uint8_t> out, std::uint16_t channels, std::size_t from_frame,
               std::size_t to_frame, std::uint64_t& marker_counter) noexcept {
    const std::size_t width = four_byte ? 4 : 3;
    // Without channels a frame has no bytes; this avoids a division by zero and lets the loop just
    // count markers.
    const std::size_t fit = channels == 0 ? to_frame : out.size() / (width * channels);
    for (std::size_t f = from_frame; f < to_frame; ++f) {
        if (f >= fit) {  // a short buffer keeps the marker count but is never overrun
            // With room for 100 frames and a range of 98 to 104, two frames are written and the
            // counter still moves by 6.
            marker_counter += to_frame - f;
            return;
        }
        const std::uint8_t m = marker(marker_counter);
        for (std::uint16_t ch = 0; ch < channels; ++ch) {
            put(out.data() + (f * channels + ch) * width, four_byte, 0x69, 0x69, m);
        }
        ++marker_counter;
    }
}

std::size_t pack(bool four_byte, std::uint16_t channels, std::size_t frames, RenderFeed& feed,
                 std::uint64_t& marker_counter, std::span<std::uint8_t> out) noexcept {
    const std::size_t width = four_byte ? 4 : 3;
    std::size_t taken = 0;
    // Cut before anything is popped, so words for frames that do not fit stay in the ring.
    if (channels != 0) frames = std::min(frames, out.size() / (width * channels));
    for (std::size_t f = 0; f < frames; ++f) {
        // Checked before a frame's first pop: with 3 words queued and 2 channels, one frame goes
        // out and the third word waits for its partner.
        if (feed.queued() < channels) {
            fill_idle(four_byte, out, channels, f, frames, marker_counter);
            return taken;
        }
        // One marker serves all channels of a frame.
        const std::uint8_t m = marker(marker_counter);
        for (std::uint16_t ch = 0; ch < channels; ++ch) {
            std::uint32_t word = 0;
            if (feed.pop(word)) ++taken;
            put(out.data() + (f * channels + ch) * width, four_byte, static_cast<std::uint8_t>(word),
                static_cast<std::uint8_t>(word >> 8), m);
        }
        ++marker_counter;
    }
    return taken;
}

}  // namespace larkspin::exclusive::dop_pack

#pragma once
// The pure parts of track transitions: the equal-power mix of two blocks over a
// schedule, and the beat-aligned schedule of an automix plan.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace larkspin::decoder {

// Frame counters of one mix, counted in output frames from its start.
struct MixSchedule {
    std::uint64_t fade_start = 0;      // the fade curve begins here
    std::uint64_t incoming_start = 0;  // the incoming track's first frame goes here
    std::uint64_t length = 0;          // frames of the fade curve
    std::uint64_t done = 0;            // frames produced so far
};

}  // namespace larkspin::decoder

namespace larkspin::crossfade {

// Mixes what both blocks allow into `out` (cleared first), advancing `done`; the
// outgoing level follows cos and the incoming sin of a quarter turn over the fade.
// Returns the frames taken from the outgoing and from the incoming block.
std::pair<std::uint64_t, std::uint64_t> mix(decoder::MixSchedule& schedule, const std::vector<float>& outgoing,
                                            const std::vector<float>& incoming, bool outgoing_ended,
                                            bool incoming_ended, std::uint16_t channels, std::vector<float>& out);

}  // namespace larkspin::crossfade

namespace larkspin::automix {

// None when the plan is empty (start not before end) or its start has passed.
std::optional<decoder::MixSchedule> beat_fade_schedule(std::uint64_t fade_start_us, std::uint64_t fade_end_us,
                                                       std::uint64_t now_us, std::uint32_t rate, float speed,
                                                       std::uint64_t latency_frames);

}  // namespace larkspin::automix

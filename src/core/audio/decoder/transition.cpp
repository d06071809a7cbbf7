/*
 * Blends the end of one track into the start of the next, block by block, and turns a plan in
 * microseconds into the kind of frame schedule the blend runs on. Progress lives in the schedule's
 * done counter, so successive mix calls continue one fade whatever the block sizes.
 */
#include "core/audio/decoder/transition.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace larkspin::crossfade {

std::pair<std::uint64_t, std::uint64_t> mix(decoder::MixSchedule& s, const std::vector<float>& outgoing,
                                            const std::vector<float>& incoming, bool outgoing_ended,
                                            bool incoming_ended, std::uint16_t channels, std::vector<float>& out) {
    const std::uint64_t c = std::max<std::uint16_t>(channels, 1);
    const std::uint64_t f = outgoing.size() / c;
    const std::uint64_t g = incoming.size() / c;
    // Frames of this block that pass before the incoming track starts; o is where its samples end.
    // With incoming_start 100, done 80 and 30 incoming frames, m is 20 and o is 50.
    const std::uint64_t m = s.incoming_start > s.done ? s.incoming_start - s.done : 0;
    std::uint64_t o = 0;
    if (__builtin_add_overflow(m, g, &o)) o = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t r = 0;
    // A live track limits the block to the frames it has; an ended one does not, so when both have
    // ended the longer one decides.
    if (outgoing_ended)
        r = (incoming_ended && o < f) ? f : o;
    else
        r = (incoming_ended || f < o) ? f : o;
    const std::uint64_t end = s.fade_start + s.length;
    const std::uint64_t n = std::min(r, end > s.done ? end - s.done : 0);

    out.clear();
    out.resize(n * c);
    const float length = static_cast<float>(std::max<std::uint64_t>(s.length, 1));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t k = s.done + i;
        float g_out = 1.0F;
        float g_in = 0.0F;
        if (k >= s.fade_start) {
            // Halfway through the fade theta is a quarter of pi and both gains are about 0.707, so
            // their squares still add up to 1.
            const float theta =
                std::min(1.0F, static_cast<float>(k - s.fade_start) / length) * (std::numbers::pi_v<float> / 2.0F);
            g_out = std::cos(theta);
            g_in = std::sin(theta);
        }
        const bool has_in = i >= m && i - m < g;
        float* dst = out.data() + i * c;
        if (i < f) {
            const float* a = outgoing.data() + i * c;
            if (has_in) {
                const float* b = incoming.data() + (i - m) * c;
                for (std::uint64_t ch = 0; ch < c; ++ch) dst[ch] = a[ch] * g_out + b[ch] * g_in;
            } else {
                for (std::uint64_t ch = 0; ch < c; ++ch) dst[ch] = a[ch] * g_out;
            }
        } else if (has_in) {
            const float* b = incoming.data() + (i - m) * c;
            for (std::uint64_t ch = 0; ch < c; ++ch) dst[ch] = b[ch] * g_in;
        }
        // Otherwise the frame stays silent (resize filled it with zeros).
    }
    s.done += n;
    // n can run past a block that has ended, so each count is capped. Frames beyond the counts
    // were not used and must come first in the next block.
    return {std::min(n, f), std::min(n > m ? n - m : 0, g)};
}

}  // namespace larkspin::crossfade

namespace larkspin::automix {
namespace {

std::uint64_t saturating_frames(double v) {
    // Written this way round, the test also sends NaN to 0, whose cast would be undefined.
    if (!(v > 0.0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

}  // namespace

std::optional<decoder::MixSchedule> beat_fade_schedule(std::uint64_t fade_start_us, std::uint64_t fade_end_us,
                                                       std::uint64_t now_us, std::uint32_t rate, float speed,
                                                       std::uint64_t latency_frames) {
    if (fade_start_us >= fade_end_us || fade_start_us < now_us) return std::nullopt;
    const double s = std::max(static_cast<double>(speed), 0.01);
    const double r = static_cast<double>(rate);
    // The plan is in track time, so a higher speed means fewer output frames: 2 s ahead at 48000
    // Hz and speed 2 gives 48000. The check above keeps both subtractions from wrapping.
    const std::uint64_t until =
        saturating_frames(std::round(static_cast<double>(fade_start_us - now_us) / 1000000.0 * r / s));
    const std::uint64_t span =
        saturating_frames(std::round(static_cast<double>(fade_end_us - fade_start_us) / 1000000.0 * r / s));
    const std::uint64_t start = latency_frames + until;
    return decoder::MixSchedule{start, start, std::max<std::uint64_t>(span, 1), 0};
}

}  // namespace larkspin::automix

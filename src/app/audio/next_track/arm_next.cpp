/*
 * Shortens a crossfade according to how far apart two tempos lie, and runs the shared next-track
 * preparation over a bare command channel. The length calculation is pure: both tempos must
 * qualify, their distance picks a factor, and a floor is applied last. prepare_next_into calls
 * that calculation in turn when dynamic crossfade is on.
 */
#include "app/audio/next_track/arm_next.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/audio/next_track/prepare.hpp"
#include "core/logging/log.hpp"

namespace larkspin::next_track {
namespace {

constexpr double kMinTempoConfidence = 0.4;
constexpr std::uint32_t kShortestMatchedFade = 1500;

// NaN fails both comparisons, so an unknown tempo or confidence never tempo_qualifies.
bool tempo_qualifies(std::optional<double> bpm, std::optional<double> conf) {
    return bpm && *bpm > 0.0 && conf && *conf >= kMinTempoConfidence;
}

// Each band includes its upper edge. The distance is absolute, so 70 against 140 counts as 70
// apart and gets 0.3.
double tempo_factor(double diff) {
    if (diff <= 8.0) return 1.0;
    if (diff <= 20.0) return 0.75;
    if (diff <= 40.0) return 0.5;
    return 0.3;
}

}  // namespace

std::uint32_t tempo_matched_length(std::uint32_t length, std::optional<double> bpm_a, std::optional<double> conf_a,
                                   std::optional<double> bpm_b, std::optional<double> conf_b) {
    if (!tempo_qualifies(bpm_a, conf_a) || !tempo_qualifies(bpm_b, conf_b)) return 0;
    const double scaled = std::round(static_cast<double>(length) * tempo_factor(std::abs(*bpm_a - *bpm_b)));
    const double clamped = std::clamp(scaled, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    // 6000 ms at 120 and 135 bpm gives 4500; 2000 ms at 45 bpm apart gives 600, raised to 1500; a
    // 1000 ms fade stays at 1000, so the floor never lengthens it.
    return std::max(static_cast<std::uint32_t>(clamped), std::min(length, kShortestMatchedFade));
}

tl::expected<void, AppError> arm_next(db::Pool& pool, const audio::PlaybackState& state, queue::RepeatMode repeat,
                                      const audio::CommandSender& decoder) {
    return prepare_next_into(pool, state, repeat, [&decoder](audio::AudioCmd cmd) {
        if (auto sent = decoder.send(std::move(cmd)); !sent)
            log::warn(kNextTrackLogTarget, "next track: send failed", {{"err", sent.error()}});
    });
}

}  // namespace larkspin::next_track

#include "app/audio/next_track/arm_next.hpp"

#include <algorithm>
#include <cmath>

#include "app/audio/next_track/lookups.hpp"
#include "app/player/track_gain.hpp"
#include "app/queue/store.hpp"
#include "core/logging/log.hpp"

namespace larkspin::next_track {
namespace {

constexpr std::string_view kArmNextLogTarget = "larkspin::audio::next_track";
constexpr double kMinTempoConfidence = 0.4;
// The planner never attributes a prepared track to a source of its own.
constexpr std::string_view kPlannedSource = "manual";

bool qualifies(std::optional<double> bpm, std::optional<double> conf) {
    return bpm && *bpm > 0.0 && conf && *conf >= kMinTempoConfidence;
}

// A prepared track can only be one that plays from local storage now.
bool playable_from_local_storage(const std::string& path) { return !queue::is_unreachable_track(path); }

}  // namespace

std::uint32_t tempo_matched_length(std::uint32_t length, std::optional<double> bpm_a, std::optional<double> conf_a,
                                   std::optional<double> bpm_b, std::optional<double> conf_b) {
    if (!qualifies(bpm_a, conf_a) || !qualifies(bpm_b, conf_b)) return 0;
    const double diff = std::abs(*bpm_a - *bpm_b);
    const double f = diff <= 8.0 ? 1.0 : diff <= 20.0 ? 0.75 : diff <= 40.0 ? 0.5 : 0.3;
    const auto scaled = static_cast<std::uint32_t>(std::llround(static_cast<double>(length) * f));
    return std::max(std::min<std::uint32_t>(length, 1500), scaled);
}

tl::expected<void, AppError> arm_next(db::Pool& pool, const audio::PlaybackState& state, queue::RepeatMode repeat,
                                      const audio::CommandSender& decoder) {
    const std::int64_t playing = state.clock_track_id.load(std::memory_order_acquire);
    if (playing < 1) return {};

    auto current = queue::current_track(pool);
    if (!current) return tl::unexpected(current.error());
    if (!*current) {
        auto count = queue::count_items(pool);
        if (!count) return tl::unexpected(count.error());
        if (*count == 0) {
            (void)decoder.send(audio::AudioCmd::ClearNextTrack{playing});
            return {};
        }
    }
    if (!*current || (*current)->id != playing) {
        log::debug(kArmNextLogTarget, "next track: the cursor is elsewhere, a step is in flight",
                   {{"current_id", *current ? std::to_string((*current)->id) : std::string("none")}});
        return {};
    }

    auto next = queue::peek_next(pool, repeat);
    if (!next) return tl::unexpected(next.error());
    if (!*next || !playable_from_local_storage((*next)->second.file_path)) {
        (void)decoder.send(audio::AudioCmd::ClearNextTrack{playing});
        return {};
    }
    const queue::QueueTrack& track = (*next)->second;

    auto gain = player::load_track_gain(pool, track.id);
    if (!gain) return tl::unexpected(gain.error());
    const auto album_now = load_album_id(pool, playing);
    const auto album_next = load_album_id(pool, track.id);
    const bool same_album = album_now && album_next && *album_now == *album_next;

    const std::uint32_t length = state.crossfade_ms.load(std::memory_order_relaxed);
    std::uint32_t override_ms = 0;
    if (state.dynamic_crossfade.load(std::memory_order_relaxed) && length != 0) {
        const auto a = load_tempo(pool, playing).value_or(Tempo{});
        const auto b = load_tempo(pool, track.id).value_or(Tempo{});
        override_ms = tempo_matched_length(length, a.first, a.second, b.first, b.second);
    }
    // Automix transitions need the beat-grid planner, which this program does not
    // have yet: the next track is armed for a plain crossfade or a gapless join.

    audio::AudioCmd::SetNextTrack cmd;
    cmd.after = playing;
    cmd.track_id = track.id;
    cmd.path = track.file_path;
    cmd.duration_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(track.duration_ms, 0));
    cmd.source_type = std::string(kPlannedSource);
    cmd.gain = *gain;
    cmd.crossfade_ms = override_ms;
    cmd.same_album = same_album;
    (void)decoder.send(std::move(cmd));
    return {};
}

}  // namespace larkspin::next_track

#include "app/audio/next_track/prepare.hpp"

#include <algorithm>
#include <string>

#include "app/audio/next_track/arm_next.hpp"
#include "app/audio/next_track/automix_plan.hpp"
#include "app/audio/next_track/lookups.hpp"
#include "app/audio/sources/library_file.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/player/track_gain.hpp"
#include "app/queue/store.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/logging/log.hpp"

namespace larkspin::next_track {
namespace {

// The planner never attributes a prepared track to a source of its own.
constexpr std::string_view kPreparedSource = "manual";

// The queue's current entry when it is the one playing; none (and nothing to
// prepare) otherwise.
tl::expected<std::optional<queue::QueueTrack>, AppError> prepare_cursor_on(db::Pool& pool, std::int64_t playing,
                                                                           const CommandSink& send) {
    auto current = queue::current_track(pool);
    if (!current) return tl::unexpected(current.error());
    if (!*current) {
        auto count = queue::count_items(pool);
        if (!count) return tl::unexpected(count.error());
        if (*count == 0) {
            send(audio::AudioCmd::ClearNextTrack{playing});
            return std::nullopt;
        }
    }
    if (!*current || (*current)->id != playing) {
        // A skip or jump has moved the cursor and its load has not reached the
        // engine yet; the next track of that load is prepared when it asks.
        log::debug(kNextTrackLogTarget, "next track: the cursor is elsewhere, a step is in flight",
                   {{"current_id", playing}});
        return std::nullopt;
    }
    return std::move(*current);
}

std::uint32_t prepare_adjusted_crossfade(db::Pool& pool, const audio::PlaybackState& state, std::uint32_t length,
                                         std::int64_t playing, std::int64_t next) {
    if (!state.dynamic_crossfade.load(std::memory_order_relaxed) || length == 0) return 0;
    const auto a = load_tempo(pool, playing).value_or(Tempo{});
    const auto b = load_tempo(pool, next).value_or(Tempo{});
    return tempo_matched_length(length, a.first, a.second, b.first, b.second);
}

}  // namespace

bool cached_local_file(std::string_view location) { return netlib::cached_local_file(location); }

void send(audio::AudioEngine& engine, audio::AudioCmd cmd) {
    if (auto sent = engine.send(std::move(cmd)); !sent)
        log::warn(kNextTrackLogTarget, "next track: send failed", {{"err", sent.error().to_string()}});
}

tl::expected<void, AppError> prepare_next(db::Pool& pool, const audio::PlaybackState& state, queue::RepeatMode repeat,
                                          audio::AudioEngine& engine) {
    return prepare_next_into(pool, state, repeat,
                             [&engine](audio::AudioCmd cmd) { next_track::send(engine, std::move(cmd)); });
}

tl::expected<void, AppError> prepare_next_into(db::Pool& pool, const audio::PlaybackState& state,
                                               queue::RepeatMode repeat, const CommandSink& send) {
    const std::int64_t playing = state.clock_track_id.load(std::memory_order_acquire);
    if (playing < 1) return {};
    auto on_playing = prepare_cursor_on(pool, playing, send);
    if (!on_playing) return tl::unexpected(on_playing.error());
    if (!*on_playing) return {};

    // The entry a step forward would reach, passing over entries that cannot be
    // read now, so an unreadable entry never stands between two playable ones.
    auto next = queue::peek_next(pool, repeat);
    if (!next) return tl::unexpected(next.error());
    if (!*next || !cached_local_file((*next)->second.file_path)) {
        send(audio::AudioCmd::ClearNextTrack{playing});
        return {};
    }
    const queue::QueueTrack& track = (*next)->second;

    const audio::TrackGain gain = player::load_track_gain(pool, track.id);
    const auto current_album = load_album_id(pool, playing);
    const auto next_album = load_album_id(pool, track.id);
    const bool same_album = current_album && next_album && *current_album == *next_album;

    const std::uint32_t length = state.crossfade_ms.load(std::memory_order_relaxed);
    audio::LoadInfo info;
    info.track_id = track.id;
    info.duration_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(track.duration_ms, 0));
    info.source_type = std::string(kPreparedSource);
    info.gain = gain;
    auto load = audio::library_file_load(track.file_path, std::move(info), 0);
    audio::AudioCmd::SetNextTrack cmd;
    cmd.after = playing;
    cmd.info = std::move(load.info);
    cmd.opener = std::move(load.opener);
    cmd.crossfade_ms = prepare_adjusted_crossfade(pool, state, length, playing, track.id);
    cmd.same_album = same_album;
    if (state.automix.load(std::memory_order_relaxed) && !same_album && length != 0) {
        if (const auto plan = plan_automix(pool, track, playing, length)) {
            // The decoder takes the two points in microseconds of the current track.
            cmd.mix = std::pair{plan->from, plan->to};
        }
    }
    send(std::move(cmd));
    return {};
}

}  // namespace larkspin::next_track

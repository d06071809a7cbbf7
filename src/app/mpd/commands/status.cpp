/*
 * Builds the status answer pair by pair from the engine's shared state, the queue summary and the
 * database row at the cursor. The player state decides the state text and whether timing is given;
 * the sign of the loaded track's id decides whether a queue entry may be named. has_current_track
 * wants an id above 0 where status also accepts 0, so the two tests cannot stand in for each
 * other.
 */
#include "app/mpd/commands/status.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/mpd/songs/song_info.hpp"
#include "app/mpd/songs/song_queries.hpp"
#include "app/player_actions/volume.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"

namespace larkspin::mpd::commands {
namespace {

std::string_view status_state_text(audio::PlayerState state) {
    switch (state) {
        case audio::PlayerState::Playing: return "play";
        case audio::PlayerState::Paused: return "pause";
        // Every state but the two above reads as "stop", including one added to the enum later.
        default: return "stop";
    }
}

bool status_playing_or_paused(audio::PlayerState state) {
    return state == audio::PlayerState::Playing || state == audio::PlayerState::Paused;
}

std::string status_flag(bool on) { return on ? "1" : "0"; }

// Unlike currentsong, which needs a loaded track, status names the queue's
// cursor entry whenever the engine is not on audio from outside the queue (a
// negative id: a stream, an episode, a file opened from outside). An id of 0,
// nothing loaded since the start or a profile switch, still has that entry as
// the one a play starts, and an MPD client shows it as the stopped song.
bool status_names_queue_entry(const audio::PlaybackState& playback) {
    return playback.clock_track_id.load(std::memory_order_acquire) >= 0;
}

}  // namespace

std::int64_t mpd_volume(const audio::AudioEngine& engine) {
    return player_actions::volume_percent(engine.state().volume.load());
}

bool has_current_track(const audio::PlaybackState& playback) {
    return playback.clock_track_id.load(std::memory_order_acquire) > 0;
}

bool is_current_and_active(audio::AudioEngine& engine, db::Pool& pool, std::int64_t position) {
    // Tested first, so a stopped player is answered without a database read.
    if (!status_playing_or_paused(engine.state().state())) return false;
    return queue::current_index(pool) == position;
}

}  // namespace larkspin::mpd::commands

namespace larkspin::mpd {

commands::CommandAnswer cmd_status(const commands::CommandScope& scope) {
    using namespace commands;
    commands::Pairs out;
    out.emplace_back("volume", std::to_string(commands::mpd_volume(scope.engine)));
    auto leased = scope.state.profile_pool();
    if (!leased) return tl::make_unexpected(no_active_profile("status"));
    db::Pool& pool = *leased->pool;

    const auto summary = scope.context.queue_answers->queue_summary(leased->pool);
    const queue::RepeatMode repeat = summary.repeat;
    const queue::ShuffleMode shuffle = summary.shuffle;
    // One repeat mode feeds two pairs: One gives repeat 1 and single 1, Off gives 0 for both, and
    // any other mode gives repeat 1 with single 0.
    out.emplace_back("repeat", status_flag(repeat != queue::RepeatMode::Off));
    out.emplace_back("random", status_flag(shuffle != queue::ShuffleMode::Off));
    out.emplace_back("single", status_flag(repeat == queue::RepeatMode::One));
    out.emplace_back("consume", "0");
    out.emplace_back("playlist", std::to_string(scope.context.changes->queue_version()));
    const std::int64_t length = summary.length;
    out.emplace_back("playlistlength", std::to_string(length));

    const audio::PlaybackState& playback = scope.engine.state();
    const audio::PlayerState state = playback.state();
    out.emplace_back("state", std::string(status_state_text(state)));

    std::optional<MpdQueueSongRow> current;
    if (length > 0 && status_names_queue_entry(playback)) {
        const std::int64_t index = queue::current_index(pool);
        out.emplace_back("song", std::to_string(index));
        // "song" stands even when this row cannot be read; "songid", and further down "duration"
        // and "time", are then left out.
        if (auto row = songs::at_position(pool, index); row && *row) {
            current = std::move(**row);
            out.emplace_back("songid", std::to_string(current->queue_id));
        }
    }

    if (status_playing_or_paused(state)) {
        // Capped while still unsigned, since a value above INT64_MAX would turn negative in the
        // cast.
        const auto elapsed = static_cast<std::int64_t>(std::min<std::uint64_t>(playback.position_ms(), INT64_MAX));
        out.emplace_back("elapsed", seconds_with_millis(elapsed));
        if (current) {
            // A negative stored duration counts as 0. "time" drops the milliseconds: 83456 ms into
            // a track of 200999 ms gives "83:200".
            const std::int64_t duration = std::max<std::int64_t>(current->duration_ms, 0);
            out.emplace_back("duration", seconds_with_millis(duration));
            out.emplace_back("time", std::to_string(elapsed / 1000) + ":" + std::to_string(duration / 1000));
        }
        // A rate of 0 leaves the pair out. 44100 Hz on 2 channels reads "44100:f:2", where "f" is
        // MPD's mark for floating-point samples.
        if (const std::uint32_t rate = playback.sample_rate.load(); rate != 0)
            out.emplace_back("audio", std::to_string(rate) + ":f:" + std::to_string(playback.channels.load()));
    }
    return out;
}

}  // namespace larkspin::mpd

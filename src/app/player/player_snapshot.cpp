#include "app/player/player_snapshot.hpp"

#include <optional>
#include <utility>

#include "app/player/now_playing_paths.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::player {

namespace {

constexpr std::string_view kSnapshotAlbumOrderedKey = "queue.album_ordered";

// What the profile contributes: the options and the track the player stands on.
struct SnapshotProfilePart {
    ShuffleName shuffle = ShuffleName::Off;
    RepeatName repeat = RepeatName::Off;
    std::optional<now_playing::NowPlayingTrack> track;
    std::uint64_t fallback_ms = 0;
};

OutputMode snapshot_output_mode(const audio::AudioEngine& engine) {
    if (engine.exclusive_engaged.load()) return OutputMode::Exclusive;
    if (engine.exclusive_requested.load()) return OutputMode::ExclusiveRefused;
    return OutputMode::Shared;
}

// The library track the decoder loaded; 0 when nothing is loaded, negative for
// items outside the library.
std::int64_t snapshot_loaded_id(const audio::PlaybackState& playback) {
    const auto load = playback.current_load();
    return load ? load->track_id : 0;
}

tl::expected<SnapshotProfilePart, AppError> snapshot_profile_part(const AppState& state, audio::AudioEngine& engine,
                                                                  const RestoreSettings& restore) {
    SnapshotProfilePart part;
    auto active = state.active_profile();
    if (!active) return part;  // no profile: the engine alone answers
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased.pool;
    part.shuffle = static_cast<ShuffleName>(queue::load_shuffle(pool));
    part.repeat = static_cast<RepeatName>(queue::load_repeat_mode(pool));
    if (restore) restore(pool, engine);

    auto& playback = engine.state();
    const auto ordered = queue::read_setting(pool, kSnapshotAlbumOrderedKey);
    playback.album_ordered.store(ordered && *ordered && **ordered == "true");

    const std::int64_t loaded = snapshot_loaded_id(playback);
    if (loaded < 0) {
        part.fallback_ms = playback.position_ms();
        return part;
    }
    auto resume = queue::load_resume_point(pool);
    if (!resume) return tl::unexpected(resume.error());
    if (!*resume) {
        if (loaded > 0) part.fallback_ms = playback.position_ms();
        return part;
    }
    if (loaded > 0 && (*resume)->track.id != loaded) {
        part.fallback_ms = playback.position_ms();
        return part;
    }
    part.fallback_ms = loaded > 0 ? playback.position_ms() : (*resume)->position_ms;
    part.track = now_playing::artwork_paths(state.paths(), profile_id, std::move((*resume)->track), true);
    return part;
}

}  // namespace

tl::expected<PlayerStateSnapshot, AppError> snapshot(const framework::AppHandle& /*app*/, const AppState& state,
                                                     audio::AudioEngine& engine, const RestoreSettings& restore) {
    auto part = snapshot_profile_part(state, engine, restore);
    if (!part) return tl::unexpected(part.error());
    const auto& playback = engine.state();

    PlayerStateSnapshot out;
    out.state = state_name(playback.player_state.load());
    out.volume = playback.volume.load();
    out.sample_rate = playback.sample_rate.load();
    out.channels = playback.channels.load();
    out.shuffle_mode = part->shuffle;
    out.shuffle = part->shuffle != ShuffleName::Off;
    out.repeat_mode = part->repeat;
    out.current_track = std::move(part->track);
    out.exclusive_active = engine.exclusive_requested.load();
    out.output_mode = snapshot_output_mode(engine);
    out.position_ms = playback.position_ms();

    // A stopped player reports the parked position, else where it would resume.
    const bool stopped = out.state == StateName::Idle || out.state == StateName::Ended;
    const auto parked = engine.resume_records().parked_load(playback);
    if (stopped && parked) {
        out.position_ms = parked->position_ms;
    } else if (out.state == StateName::Idle && out.position_ms == 0) {
        out.position_ms = part->fallback_ms;
    }
    return out;
}

}  // namespace larkspin::player

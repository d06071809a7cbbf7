#include "app/player/player_snapshot.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/player/now_playing_paths.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/output/switching.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/media_controls/handle.hpp"

namespace larkspin::player {

namespace {

constexpr std::uint8_t kSnapshotIdleCode = 0;

// What the profile contributes: the options and the track the player stands on.
struct SnapshotProfilePart {
    ShuffleName shuffle = ShuffleName::Off;
    RepeatName repeat = RepeatName::Off;
    std::optional<now_playing::QueueTrackView> track;
    std::uint64_t fallback_ms = 0;
};

template <class T>
std::shared_ptr<T> snapshot_service(const framework::AppHandle& app) {
    return app.state ? app.state->try_get<T>() : nullptr;
}

// The open output's facts come from the output slot; without one (or without an
// open output) only a recorded refusal of exclusive output shows.
struct SnapshotOutput {
    bool dop_active = false;
    OutputMode mode = OutputMode::Shared;
};

SnapshotOutput snapshot_output(const framework::AppHandle& app, const audio::AudioEngine& engine) {
    SnapshotOutput out;
    const auto slot = snapshot_service<output::OutputSwitch>(app);
    const bool open = slot && slot->has_output();
    out.dop_active = open && slot->dop_engaged();
    if (out.dop_active)
        out.mode = OutputMode::Dop;
    else if (open && engine.exclusive_engaged.load())
        out.mode = OutputMode::Exclusive;
    else if (engine.state().exclusive_fallback.load() != 0)
        out.mode = OutputMode::ExclusiveRefused;
    return out;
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
    const queue::ShuffleMode shuffle = queue::load_shuffle(pool);
    part.shuffle = static_cast<ShuffleName>(shuffle);
    part.repeat = static_cast<RepeatName>(queue::load_repeat_mode(pool));
    if (restore) restore(pool, engine);

    auto& playback = engine.state();
    playback.shuffle_mode.store(static_cast<std::uint8_t>(shuffle));
    // A failed read is not album-ordered, like a missing row.
    playback.album_ordered.store(preferences::read_switch(pool, preferences::setting::queue_album_ordered));

    const std::int64_t loaded = snapshot_loaded_id(playback);
    if (loaded < 0) {
        part.fallback_ms = playback.position_ms();
        return part;
    }
    auto resume = queue::load_resume_point(pool);
    if (!resume) return tl::unexpected(resume.error());
    if (loaded > 0) {
        // What plays is the loaded track, whatever the remembered point (saved
        // now and then) or the cursor (a step on its way) still say.
        part.fallback_ms = playback.position_ms();
        std::optional<queue::QueueTrack> track;
        if (*resume && (*resume)->track.id == loaded) {
            track = std::move((*resume)->track);
        } else {
            auto found = queue::available_track_by_id(pool, loaded);
            if (!found) return tl::unexpected(found.error());
            track = std::move(*found);
        }
        if (track) part.track = now_playing::artwork_paths(state.paths(), profile_id, std::move(*track), true);
        return part;
    }
    if (!*resume) return part;
    part.fallback_ms = (*resume)->position_ms;
    part.track = now_playing::artwork_paths(state.paths(), profile_id, std::move((*resume)->track), true);
    return part;
}

// An idle player shows the track it would resume in the desktop's media controls,
// stopped as the player is: play resumes it. Reported as paused, every read of the
// state while idle turned the controls from Stopped to Paused after a stop. The
// status is read again right before: a play that began meanwhile owns the controls.
void snapshot_show_resumable(const framework::AppHandle& app, const audio::PlaybackState& playback,
                             const PlayerStateSnapshot& out) {
    if (out.state != StateName::Idle || !out.current_track) return;
    const auto controls = snapshot_service<media_controls::MediaControlsHandle>(app);
    if (!controls || state_name(playback.player_state.load()) != StateName::Idle) return;
    const auto& track = *out.current_track;
    std::optional<std::filesystem::path> artwork;
    if (track.artwork_path) artwork = std::filesystem::path(*track.artwork_path);
    controls->send_metadata(track.title, track.artist_name, track.album_title, artwork,
                            static_cast<std::uint64_t>(std::max<std::int64_t>(track.duration_ms, 0)));
    controls->send_playback(kSnapshotIdleCode, out.position_ms);
}

}  // namespace

tl::expected<PlayerStateSnapshot, AppError> player_state(const framework::AppHandle& app, const AppState& state,
                                                         audio::AudioEngine& engine, const RestoreSettings& restore) {
    auto part = snapshot_profile_part(state, engine, restore);
    if (!part) return tl::unexpected(part.error());
    const auto& playback = engine.state();

    // State, format and position from one reading of the playback clock.
    const audio::PlaybackSnapshot now = playback.snapshot();
    PlayerStateSnapshot out;
    out.state = state_name(static_cast<std::uint8_t>(now.state));
    out.volume = playback.volume.load();
    out.sample_rate = now.sample_rate;
    out.channels = now.channels;
    out.shuffle_mode = part->shuffle;
    out.shuffle = part->shuffle != ShuffleName::Off;
    out.repeat_mode = part->repeat;
    out.current_track = std::move(part->track);
    const SnapshotOutput output = snapshot_output(app, engine);
    out.dop_active = output.dop_active;
    // Whether the output runs exclusive now, as "player_get_exclusive_output" answers;
    // a wish the device refused is not exclusive output.
    out.exclusive_active = engine.exclusive_engaged.load();
    out.output_mode = output.mode;
    out.position_ms = now.position_ms;

    // A stopped player reports the parked position (a parked load counts only
    // while nothing outside the library is loaded), else where it would resume.
    const bool stopped = out.state == StateName::Idle || out.state == StateName::Ended;
    const auto parked = stopped && snapshot_loaded_id(playback) >= 0 ? engine.resume_records().parked_load(playback)
                                                                      : std::nullopt;
    if (parked) {
        out.position_ms = parked->position_ms;
    } else if (out.state == StateName::Idle && out.position_ms == 0) {
        out.position_ms = part->fallback_ms;
    }
    snapshot_show_resumable(app, playback, out);
    return out;
}

}  // namespace larkspin::player

// A track's clip for the web view, and the gain at which its sound plays so that
// it matches the music. Database reads and folder listings block: every command
// runs on the blocking pool.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/clip_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/clip_lookup.hpp"
#include "app/library/media/clip_probe.hpp"
#include "app/player/track_gain.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using library::clips::LibraryTrackClip;
using library::clips::RemoteTrackClip;

tl::expected<std::optional<LibraryTrackClip>, AppError> get_track_clip(std::shared_ptr<framework::AppHandle> app,
                                                                       std::shared_ptr<AppState> state,
                                                                       std::int64_t track_id) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return library::clips::track_clip(*app, **pool, track_id);
}

tl::expected<std::optional<RemoteTrackClip>, AppError> get_remote_track_clip(
    std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state, std::string remote_track_id,
    bool probe) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    const auto server = app->state ? app->state->try_get<library::clips::ClipProbe>() : nullptr;
    return library::clips::remote_track_clip(
        *app, **pool, {std::move(remote_track_id), probe, offline::is_offline(), server.get()});
}

// Never fails once the arguments are read: without a profile, or when the gains
// cannot be read, the factor is the one for no stored gains.
std::optional<float> get_clip_gain(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                   std::int64_t track_id, bool remote) {
    std::optional<audio::TrackGain> gains;
    if (!remote) {
        if (auto pool = state->profile_pool()) {
            auto loaded = player::load_track_gain(**pool, track_id);
            gains = loaded ? *loaded : audio::TrackGain{};
        }
    }
    const float factor = engine->state().gain_for_track(track_id, gains);
    if (!std::isfinite(factor)) return std::nullopt;
    return factor;
}

}  // namespace

void register_clip_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("get_track_clip", get_track_clip, app_param, state, arg<std::int64_t>("trackId")));
    table.add(async_blocking_command("get_remote_track_clip", get_remote_track_clip, app_param, state,
                                     arg<std::string>("remoteTrackId"), arg<bool>("probe")));
    table.add(async_blocking_command("get_clip_gain", get_clip_gain, state, inject<audio::AudioEngine>("engine"),
                                     arg<std::int64_t>("trackId"), arg<bool>("remote")));
}

}  // namespace larkspin::commands

// The get_clip_gain command.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/clip/clip_commands.hpp"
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

// Never fails once the arguments are read: without a profile, or when the gains
// cannot be read, the factor is the one for no stored gains.
std::optional<float> get_clip_gain(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                   std::int64_t track_id, bool remote) {
    std::optional<audio::TrackGain> gains;
    if (!remote) {
        if (auto pool = state->profile_pool()) {
            gains = player::load_track_gain(**pool, track_id);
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
    table.add(async_blocking_command("get_clip_gain", get_clip_gain, state, inject<audio::AudioEngine>("engine"),
                                     arg<std::int64_t>("trackId"), arg<bool>("remote")));
}

}  // namespace larkspin::commands

// The get_remote_track_clip command.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/remote/remote_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/clip_lookup.hpp"
#include "app/library/media/clip_probe.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using library::clips::LibraryTrackClip;
using library::clips::RemoteTrackClip;

// Gathers what the clip lookup needs: the profile pool, the requested id, whether probing is
// wanted and the offline setting as it stands at this call. A successful answer may hold no clip,
// which is distinct from an error.
tl::expected<std::optional<RemoteTrackClip>, AppError> get_remote_track_clip(
    std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state, std::string remote_track_id,
    bool probe) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The probe is optional: with no managed state or no registered ClipProbe the lookup gets a
    // null pointer. The shared pointer stays in this local so the raw pointer passed below remains
    // valid throughout the lookup.
    const auto server = app->state ? app->state->try_get<library::clips::ClipProbe>() : nullptr;
    return library::clips::remote_track_clip(
        *app, **pool, {std::move(remote_track_id), probe, offline::is_offline(), server.get()});
}

}  // namespace

void register_remote_clip_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("get_remote_track_clip", get_remote_track_clip, app_param, state,
                                     arg<std::string>("remoteTrackId"), arg<bool>("probe")));
}

}  // namespace larkspin::commands

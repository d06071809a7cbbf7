// A track's clip for the web view, and the gain at which its sound plays so that
// it matches the music. Database reads and folder listings block: every command
// runs on the blocking pool.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/clip_lookup.hpp"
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



}  // namespace

void register_track_clip_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("get_track_clip", get_track_clip, app_param, state, arg<std::int64_t>("trackId")));
}

}  // namespace larkspin::commands

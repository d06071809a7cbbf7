/*
 * Exposes playlist conversion as two commands that take the same direction and source id. The
 * preview leases the profile pool and returns a plan, while the conversion is handed the
 * application and the state and returns a result. Both leave the work and the reading of the
 * direction to the conversion module.
 */
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/remote_library/reconcile/playlist_conversion.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

namespace conversion = remote_library::playlists;

tl::expected<conversion::PlaylistConversionPlan, AppError> remote_preview_playlist_conversion(
    std::shared_ptr<AppState> state, std::string direction, std::string source_id) {
    // The preview needs only the database, so a failed lease ends it here, before the direction or
    // the source id is looked at.
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return conversion::preview_conversion(**leased, direction, source_id);
}

tl::expected<conversion::PlaylistConversionResult, AppError> remote_convert_playlist(
    std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state, std::string direction,
    std::string source_id) {
    // No plan is passed in: the conversion starts from the direction and id alone and does not
    // depend on an earlier preview call.
    return conversion::convert(*app, *state, direction, source_id);
}

}  // namespace

void register_remote_conversion_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Whole-file reads inside a transaction: the blocking pool.
    table.add(async_blocking_command("remote_preview_playlist_conversion", remote_preview_playlist_conversion,
                                     inject<AppState>("state"), arg<std::string>("direction"),
                                     arg<std::string>("sourceId")));
    table.add(async_blocking_command("remote_convert_playlist", remote_convert_playlist, app_param,
                                     inject<AppState>("state"), arg<std::string>("direction"),
                                     arg<std::string>("sourceId")));
}

}  // namespace larkspin::commands

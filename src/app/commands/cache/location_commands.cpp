// Where the caches live, moving them, and the restart that finishes a move.
#include "app/commands/cache/cache_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/cache_asset_scope.hpp"
#include "app/maintenance/cache_location.hpp"
#include "app/maintenance/cache_move.hpp"
#include "app/state/app_state.hpp"
#include "core/base/strings.hpp"
#include "platform/framework/app_restart.hpp"

namespace larkspin::commands {

namespace {

tl::expected<maintenance::CacheLocation, AppError> get_cache_location(std::shared_ptr<AppState> state) {
    return maintenance::cache_location(*state);
}

tl::expected<maintenance::CacheLocation, AppError> set_cache_location(std::shared_ptr<framework::AppHandle> app,
                                                                      std::shared_ptr<AppState> state,
                                                                      std::optional<std::string> root) {
    // A blank root asks for the data root; any other is where the caches are copied.
    if (root && !base::trim(*root).empty()) {
        if (auto folder = caller_path("root", base::trim(*root)); !folder) return tl::unexpected(std::move(folder.error()));
    }
    return maintenance::set_cache_location(*app, *state, root, [&app](const AppPaths& paths) {
        library::library_media::widen_asset_scope(*app, paths);
    });
}

void restart_for_cache_move(std::shared_ptr<framework::AppHandle>, std::shared_ptr<AppState> state) {
    // Held into the restart: no profile operation or move starts on the way out.
    const auto guard = maintenance::wait_for_cache_move(*state);
    framework::restart::restart_process();
}

}  // namespace

void register_cache_location_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("get_cache_location", get_cache_location, inject<AppState>("state")));
    table.add(async_blocking_command("set_cache_location", set_cache_location, app_param, inject<AppState>("state"),
                                     arg<std::optional<std::string>>("root")));
    table.add(async_blocking_command("restart_for_cache_move", restart_for_cache_move, app_param,
                                     inject<AppState>("state")));
}

}  // namespace larkspin::commands

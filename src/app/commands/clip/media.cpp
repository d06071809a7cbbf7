// Where new clips and canvases are kept: beside the music or in the app folder.
#include <memory>

#include "app/commands/clip/clip_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/library_media.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {


tl::expected<void, AppError> set_clips_in_library(std::shared_ptr<AppState> state, bool enabled) {
    return library::library_media::set_clips_in_library(state->app_pool(), enabled);
}

bool get_clips_in_library(std::shared_ptr<AppState> state) {
    return library::library_media::clips_in_library(state->app_pool());
}

}  // namespace

void register_library_media_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Application database statements: blocking pool.
    table.add(async_blocking_command("set_clips_in_library", set_clips_in_library, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_blocking_command("get_clips_in_library", get_clips_in_library, inject<AppState>("state")));
}

}  // namespace larkspin::commands

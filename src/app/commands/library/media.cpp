// Where new clips and canvases are kept: beside the music or in the app folder.
#include <memory>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/library_media.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Clip files are served through the asset protocol; there is no separate video
// address to hand out.
void get_local_video_base_url(std::shared_ptr<framework::AppHandle> /*app*/) {}

tl::expected<void, AppError> set_clips_in_library(std::shared_ptr<AppState> state, bool enabled) {
    return library::library_media::set_clips_in_library(state->app_pool(), enabled);
}

bool get_clips_in_library(std::shared_ptr<AppState> state) {
    return library::library_media::clips_in_library(state->app_pool());
}

}  // namespace

namespace library_groups {

void add_library_media_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("get_local_video_base_url", get_local_video_base_url, app_param));
    // Application database statements: blocking pool.
    table.add(async_blocking_command("set_clips_in_library", set_clips_in_library, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_blocking_command("get_clips_in_library", get_clips_in_library, inject<AppState>("state")));
}

}  // namespace library_groups

}  // namespace larkspin::commands

// The get_local_video_base_url command.
#include <memory>

#include "app/commands/video/video_commands.hpp"
#include "app/dispatch/command_builder.hpp"

namespace larkspin::commands {

namespace {

// Clip files are served through the asset protocol; there is no separate video
// address to hand out.
void get_local_video_base_url(std::shared_ptr<framework::AppHandle> /*app*/) {}

}  // namespace

void register_video_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("get_local_video_base_url", get_local_video_base_url, app_param));
}

}  // namespace larkspin::commands

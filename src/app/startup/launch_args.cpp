/*
 * Passes a launch's arguments to the managed OpenedFiles: a hand-over is looked for first, and
 * only without one are files collected and queued.
 */
#include "app/startup/launch_args.hpp"

#include "app/external_playback/opened_batch.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/single_instance/launch_line.hpp"
#include "platform/single_instance/single_instance.hpp"

namespace larkspin::startup::launch_args {
namespace {

constexpr std::string_view kLaunchArgsTarget = "larkspin_lib::launch_args";

}  // namespace

void handle(const framework::AppHandle& app, std::span<const std::string> args,
            const std::optional<std::filesystem::path>& working_dir) {
    const auto opened =
        app.state ? app.state->try_get<external_playback::launch_args::OpenedFiles>() : nullptr;
    // Without managed state or a registered OpenedFiles the arguments are dropped, not kept for
    // later, so registration has to come before the first call.
    if (!opened) {
        log::debug(kLaunchArgsTarget, "no player to hand the launch's files to");
        return;
    }
    if (auto handoff = single_instance::launch_line::find_handoff(args, working_dir)) {
        opened->spawn_take_over(std::move(*handoff));
        return;
    }
    const auto files = single_instance::launch_line::collect_files(args, working_dir);
    // An empty list is not queued, so a launch that yields no files leaves the pending batch
    // untouched.
    if (!files.empty()) opened->queue_files(files);
}

void handle_own_launch(const framework::AppHandle& app, const single_instance::HandOver& own_launch) {
    handle(app, own_launch.args, single_instance::launch_line::working_dir_from(own_launch.cwd));
}

}  // namespace larkspin::startup::launch_args

#pragma once
// What a launch of the program hands over to play: the files and folders named
// on its command line (also as "file://" locations), or a playback in progress
// named by "--handoff" and a hand-over file (the grammar is launch_line's). The
// process's own arguments arrive at the end of the setup step; those of every
// later launch through the single-instance hand-over, with that launch's
// working directory.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::single_instance {
struct HandOver;
}

namespace larkspin::startup::launch_args {

// The entry point: a hand-over file found by launch_line::find_handoff is taken
// over and nothing else of the launch is played; otherwise the files of
// launch_line::collect_files join the pending batch of opened files. `args`
// holds the program path first. Any thread; returns at once after starting at
// most one task.
void handle(const framework::AppHandle& app, std::span<const std::string> args,
            const std::optional<std::filesystem::path>& working_dir);

// `handle` for the process's own launch, as the setup step ends: its arguments,
// and its current directory (an empty text when that could not be read, and then
// relative paths stay relative).
void handle_own_launch(const framework::AppHandle& app, const single_instance::HandOver& own_launch);

}  // namespace larkspin::startup::launch_args

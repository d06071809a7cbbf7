#pragma once
// What a launch of the program hands over to play: the files and folders named
// on its command line (also as "file://" locations), or a playback in progress
// named by "--handoff" and a hand-over file. The process's own arguments arrive
// at the end of the setup step; those of every later launch through the
// single-instance hand-over, with that launch's working directory.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup::launch_args {

// The entry point: a hand-over file found by find_handoff is taken over and
// nothing else of the launch is played; otherwise the files of collect_files join
// the pending batch of opened files. `args` holds the program path first. Any
// thread; returns at once after starting at most one task.
void handle(const framework::AppHandle& app, std::span<const std::string> args,
            const std::optional<std::filesystem::path>& working_dir);

// A launch's working directory as it was handed over: empty when it could not be
// read, and then relative paths stay relative.
std::optional<std::filesystem::path> working_dir_from(const std::string& text);

// The path after the first argument (after the program path) that is exactly
// "--handoff", joined to the working directory when relative; none when there is
// no such argument or it is the last one.
std::optional<std::filesystem::path> find_handoff(std::span<const std::string> args,
                                                  const std::optional<std::filesystem::path>& working_dir);

// The paths named by the arguments after the program path, in order: options
// (anything starting with "-") are skipped, "file://" locations converted,
// relative paths joined to the working directory, every path normalised, and
// only paths that exist (links followed) kept. Folders are kept as folders.
std::vector<std::filesystem::path> collect_files(std::span<const std::string> args,
                                                 const std::optional<std::filesystem::path>& working_dir);

// Lexical normalisation, never resolved on disk: the root stays, "." components
// and empty ones go, ".." removes the component before it and stays where there
// is none to remove (at the root, or after another "..").
std::filesystem::path normalize_path(const std::filesystem::path& path);

// The local path of a "file://" location: no host or "localhost" (any case),
// escapes decoded, query and fragment dropped. None for another host (this
// system has no paths on other machines), an empty path, a bad escape or an
// escaped NUL.
std::optional<std::filesystem::path> file_url_path(std::string_view url);

}  // namespace larkspin::startup::launch_args

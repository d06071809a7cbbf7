#pragma once
// The command line of a launch: which arguments are options, which name the
// hand-over file, and which name files or folders to play (also as "file://"
// locations). Two readers share it: the `larkspin` front, which refuses a line
// it cannot act on before anything is handed over or started, and the running
// player, which plays what a launch (its own or a later one) names and drops
// silently what it cannot use.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::single_instance::launch_line {

// The options a launch may carry; every other argument starting with "-" is
// unknown. "--handoff" takes the next argument as its value.
inline constexpr std::string_view kSafeModeFlag = "--safe-mode";
inline constexpr std::string_view kMinimizedFlag = "--minimized";  // the autostart entry's
inline constexpr std::string_view kHandoffFlag = "--handoff";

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

// Why the front refuses a launch's arguments (the program path first), as one
// line for the user: an option that is not one of the above, "--handoff"
// without its file, an empty argument, a "file://" location that names no local
// path, or a name (the hand-over file's too) that is no existing file or folder.
// None when the launch can be handed over or started as it stands.
std::optional<std::string> refusal(std::span<const std::string> args,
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

}  // namespace larkspin::single_instance::launch_line

// The `larkspin` command. Scripts and second launches only speak to the running
// instance, so this front links little and starts nothing: `larkspin call` sends
// one command over the bridge, and a launch that finds an instance running hands
// its arguments over and ends. `--help` and `--version` are answered here, before
// any instance is looked for, and a command line the program cannot act on is
// refused here too. Every other launch becomes the full program
// (larkspin-program, next to this file) in this same process, so its id, its
// arguments and its inherited descriptors stay the launch's own; so do the
// command listings, which only the full program's command table can give.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/backup_prompt.hpp"
#include "app/logging/logging.hpp"
#include "app/startup/command_help_mode.hpp"
#include "platform/bridge/bridge.hpp"
#include "platform/context/identity.hpp"
#include "platform/single_instance/launch_line.hpp"
#include "platform/single_instance/single_instance.hpp"

namespace {

using larkspin::context::kProgramFileName;

// The build passes the project's version.
constexpr std::string_view kVersion = LARKSPIN_VERSION;

// The status of a command line this front cannot make sense of, a launch's as a call's.
constexpr int kUsageStatus = larkspin::bridge::kCallMisused;

constexpr std::string_view kTryHelp = "Try \"larkspin --help\" for the options.\n";

constexpr std::string_view kCallStatuses =
    "The exit status of `larkspin call`:\n"
    "  0  the command answered\n"
    "  1  the command failed; its error value is printed\n"
    "  2  the call is wrong: its usage, or arguments that are not JSON\n"
    "  3  no player is running, or it cannot be reached\n";

constexpr std::string_view kCallUsage =
    "usage: larkspin call <command> ['<json-arguments>']\n"
    "       larkspin call --list\n"
    "       larkspin call <command> --help\n";

constexpr std::string_view kHelp =
    "usage: larkspin [--safe-mode] [<file, folder or file:// location> ...]\n"
    "       larkspin call <command> ['<json-arguments>']\n"
    "       larkspin call --list\n"
    "       larkspin call <command> --help\n"
    "       larkspin --help | --version\n"
    "\n"
    "Starts the player and prints the address of its interface, then plays the files\n"
    "and folders named, one after the other. When the player runs already, a launch\n"
    "hands them over to it and ends. A launch with an unknown option, or a name that\n"
    "is no file or folder, is refused with exit status 2: nothing starts, and the\n"
    "running player hears nothing of it.\n"
    "\n"
    "  --safe-mode        start the interface with its skin reset\n"
    "  --handoff <file>   take over the playback that a hand-over file describes\n"
    "  --help             print this help and end\n"
    "  --version          print the version and end\n"
    "\n"
    "`larkspin call` sends one named command to the running player and prints its\n"
    "answer as JSON.\n"
    "\n"
    "  call --list              every command with its argument keys and their types\n"
    "  call <command> --help    one command: how to call it and what its arguments hold\n"
    "\n";

bool is_help_flag(std::string_view arg) { return arg == "--help" || arg == "-h"; }

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Replaces this process with the full program, given `argv` (argv[0] first).
int become_full_program(char* const* argv) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "larkspin: fatal: cannot find the program's own path: %s\n", ec.message().c_str());
        return 101;
    }
    const auto program = self.parent_path() / kProgramFileName;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "larkspin: fatal: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 101;
}

// The full program in one of its help modes: `mode` and its arguments after argv[0].
int run_help_mode(std::vector<std::string> mode) {
    std::vector<char*> argv;
    std::string self(kProgramFileName);
    argv.push_back(self.data());
    for (auto& arg : mode) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return become_full_program(argv.data());
}

// `args` holds "call" first.
int run_call(const std::vector<std::string>& args) {
    if (args.size() == 2 && is_help_flag(args[1])) {
        print(kCallUsage);
        print("\n");
        print(kCallStatuses);
        return 0;
    }
    if (args.size() == 2 && args[1] == "--list")
        return run_help_mode({std::string(larkspin::startup::command_help::kListFlag)});
    if (args.size() == 3 && is_help_flag(args[2]))
        return run_help_mode({std::string(larkspin::startup::command_help::kDescribeFlag), args[1]});
    if (args.size() < 2 || args.size() > 3 || args[1].starts_with('-')) {
        std::fwrite(kCallUsage.data(), 1, kCallUsage.size(), stderr);
        return kUsageStatus;
    }
    std::optional<std::string_view> json;
    if (args.size() == 3) json = args[2];
    return larkspin::bridge::run_call_client(args[1], json, larkspin::bridge::default_info_file());
}

// What a launch asks of this front alone: its help or its version. Nothing when
// the launch is one for the program.
std::optional<int> answer_here(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (is_help_flag(arg)) {
            print(kHelp);
            print(kCallStatuses);
            return 0;
        }
        if (arg == "--version") {
            print("larkspin " + std::string(kVersion) + "\n");
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);

    // `larkspin call <command> [json-args]`: one command sent to the running program.
    if (!args.empty() && args[0] == "call") return run_call(args);

    // A second launch hands its arguments to the running instance and ends; the
    // full program repeats the check, for an instance that starts meanwhile. Help
    // and the version are answered before: they are no launch of the player.
    const bool asks_backup_question = !args.empty() && args[0] == larkspin::backup_prompt::kQuestionFlag;
    if (!asks_backup_question) {
        if (const auto answered = answer_here(args)) return *answered;
        std::vector<std::string> launch_args{argc > 0 ? argv[0] : "larkspin"};
        launch_args.insert(launch_args.end(), args.begin(), args.end());
        const auto own_launch = larkspin::single_instance::this_launch(std::move(launch_args));
        // Refused before anything is handed over or started: the running player
        // would drop such a launch without a word.
        namespace launch_line = larkspin::single_instance::launch_line;
        if (const auto refused = launch_line::refusal(own_launch.args, launch_line::working_dir_from(own_launch.cwd))) {
            std::fprintf(stderr, "larkspin: %s\n", refused->c_str());
            std::fwrite(kTryHelp.data(), 1, kTryHelp.size(), stderr);
            return kUsageStatus;
        }
        // A hand-over that fails says so in the log, as the full program would:
        // its log is set up only once another instance is found.
        if (larkspin::single_instance::hand_over_if_running(larkspin::single_instance::default_folder(), own_launch,
                                                            {}, [] { larkspin::logging_init(); })) {
            larkspin::logging_shutdown();
            return 0;
        }
    }
    return become_full_program(argv);
}

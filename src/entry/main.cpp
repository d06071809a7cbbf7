// The `larkspin` command. Scripts and second launches only speak to the running
// instance, so this command loads nothing of the program: `larkspin call` sends one
// command over the bridge, and `--help`, `--version`, `call --list` and `call
// <command> --help` are answered here, before any instance is looked for, the last
// two from texts made of the program's command table when it was built. Every
// launch of the player becomes the launcher (larkspin-launch, next to this file) in
// this same process: it refuses a command line the program cannot act on, hands a
// launch to a running instance, or becomes the full program (larkspin-program).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/backup_prompt.hpp"
#include "entry/become_beside.hpp"
#include "entry/command_texts.hpp"
#include "platform/bridge_client/bridge_client.hpp"
#include "platform/context/identity.hpp"

namespace {

// The build passes the project's version.
constexpr std::string_view kVersion = LARKSPIN_VERSION;

// The status of a command line this front cannot make sense of, a launch's as a call's.
constexpr int kUsageStatus = larkspin::bridge_client::kCallMisused;

constexpr std::string_view kCallStatuses =
    "The exit status of `larkspin call`:\n"
    "  0  the command answered\n"
    "  1  the command failed; its error value is printed\n"
    "  2  the call is wrong: its usage, or arguments that are not JSON\n"
    "  3  no player is running, or it cannot be reached\n";

constexpr std::string_view kCallUsage =
    "usage: larkspin call <command> ['<json-arguments>' | -]\n"
    "       larkspin call --list\n"
    "       larkspin call <command> --help\n";

constexpr std::string_view kHelp =
    "usage: larkspin [--safe-mode] [<file, folder or file:// location> ...]\n"
    "       larkspin call <command> ['<json-arguments>' | -]\n"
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
    "answer as JSON. With - in place of the arguments, they are read from standard\n"
    "input, so arguments too long for a command line can be given.\n"
    "\n"
    "  call --list              every command with its argument keys and their types\n"
    "  call <command> --help    one command: how to call it and what its arguments hold\n"
    "\n";

bool is_help_flag(std::string_view arg) { return arg == "--help" || arg == "-h"; }

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// `larkspin call <command> --help`: the command's description, or the refusal of
// a name that is no command.
int describe_command(const std::string& name) {
    const auto help = larkspin::command_texts::help_text(name);
    if (!help) {
        std::fprintf(stderr, "larkspin: no command is named \"%s\"; `larkspin call --list` lists them all\n",
                     name.c_str());
        return kUsageStatus;
    }
    print(*help);
    return 0;
}

// The whole of standard input: the arguments of `larkspin call <command> -`, which
// may be far longer than the system lets one command-line argument be.
std::optional<std::string> read_standard_input() {
    std::string text;
    char chunk[65536];
    while (true) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
        text.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(stdin)) return std::nullopt;
    return text;
}

// `args` holds "call" first.
int run_call(const std::vector<std::string>& args) {
    if (args.size() == 2 && is_help_flag(args[1])) {
        print(kCallUsage);
        print("\n");
        print(kCallStatuses);
        return 0;
    }
    if (args.size() == 2 && args[1] == "--list") {
        print(larkspin::command_texts::list_text());
        return 0;
    }
    if (args.size() == 3 && is_help_flag(args[2])) return describe_command(args[1]);
    if (args.size() < 2 || args.size() > 3 || args[1].starts_with('-')) {
        std::fwrite(kCallUsage.data(), 1, kCallUsage.size(), stderr);
        return kUsageStatus;
    }
    std::optional<std::string> from_input;
    if (args.size() == 3 && args[2] == "-") {
        from_input = read_standard_input();
        if (!from_input) {
            std::fprintf(stderr, "larkspin: cannot read the arguments from standard input: %s\n", std::strerror(errno));
            return kUsageStatus;
        }
    }
    std::optional<std::string_view> json;
    if (from_input) json = *from_input;
    else if (args.size() == 3) json = args[2];
    return larkspin::bridge_client::run_call_client(args[1], json, larkspin::bridge_client::default_info_file());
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

    // The backup-question process is the full program's own; help and the
    // version are no launch of the player.
    if (!args.empty() && args[0] == larkspin::backup_prompt::kQuestionFlag)
        return larkspin::become_beside(larkspin::context::kProgramFileName, argv);
    if (const auto answered = answer_here(args)) return *answered;
    return larkspin::become_beside(larkspin::context::kLauncherFileName, argv);
}

// The `larkspin` command. Scripts and second launches only speak to the running
// instance, so this front links little and starts nothing: `larkspin call` sends
// one command over the bridge, and a launch that finds an instance running hands
// its arguments over and ends. Every other launch becomes the full program
// (larkspin-program, next to this file) in this same process, so its id, its
// arguments and its inherited descriptors stay the launch's own.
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
#include "platform/bridge/bridge.hpp"
#include "platform/single_instance/single_instance.hpp"

namespace {

constexpr std::string_view kProgramFileName = "larkspin-program";

int run_call(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: larkspin call <command> [json-args]\n");
        return 2;
    }
    std::optional<std::string_view> json;
    if (args.size() == 3) json = args[2];
    return larkspin::bridge::run_call_client(args[1], json, larkspin::bridge::default_info_file());
}

// Replaces this process with the full program, the same argument vector given.
int become_full_program(char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);

    // `larkspin call <command> [json-args]`: one command sent to the running program.
    if (!args.empty() && args[0] == "call") return run_call(args);

    // A second launch hands its arguments to the running instance and ends; the
    // full program repeats the check, for an instance that starts meanwhile.
    const bool asks_backup_question = !args.empty() && args[0] == larkspin::backup_prompt::kQuestionFlag;
    if (!asks_backup_question) {
        std::vector<std::string> launch_args{argc > 0 ? argv[0] : "larkspin"};
        launch_args.insert(launch_args.end(), args.begin(), args.end());
        const auto own_launch = larkspin::single_instance::this_launch(std::move(launch_args));
        if (larkspin::single_instance::hand_over_if_running(larkspin::single_instance::default_folder(), own_launch))
            return 0;
    }
    return become_full_program(argv);
}

// The launcher: what the `larkspin` command becomes for a launch of the player.
// A command line the program cannot act on is refused here, and a launch that
// finds an instance running hands its arguments over and ends; so both stay as
// light as the single-instance check. Every other launch becomes the full program
// (larkspin-program, next to this file) in this same process, which repeats the
// check for an instance that starts meanwhile.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/paths.hpp"
#include "app/logging/logging.hpp"
#include "entry/become_beside.hpp"
#include "platform/bridge_client/bridge_client.hpp"
#include "platform/context/identity.hpp"
#include "platform/single_instance/launch_line.hpp"
#include "platform/single_instance/single_instance.hpp"

namespace {

// The status of a command line the program cannot act on, a launch's as a call's.
constexpr int kUsageStatus = larkspin::bridge_client::kCallMisused;

constexpr std::string_view kTryHelp = "Try \"larkspin --help\" for the options.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> launch_args{argc > 0 ? argv[0] : "larkspin"};
    launch_args.insert(launch_args.end(), argv + std::min(argc, 1), argv + argc);
    const auto own_launch = larkspin::single_instance::this_launch(std::move(launch_args));
    // Refused before anything is handed over or started: the running player
    // would drop such a launch without a word.
    namespace launch_line = larkspin::single_instance::launch_line;
    if (const auto refused = launch_line::refusal(own_launch.args, launch_line::working_dir_from(own_launch.cwd))) {
        std::fprintf(stderr, "larkspin: %s\n", refused->c_str());
        std::fwrite(kTryHelp.data(), 1, kTryHelp.size(), stderr);
        return kUsageStatus;
    }
    // The hand-over comes before the database pre-flight and the renderer
    // decision of a full start: a launch that hands over opens neither the
    // database nor a window, so they would guard nothing, and the running
    // instance, which owns the database, has passed them already. That keeps a
    // second launch as quick as the instance check.
    // A hand-over that fails says so in the log, as the full program would: its
    // log is set up only once another instance is found.
    // The instance is found from the data folder it holds, so a launch from a
    // shell of another session (su, ssh, cron) finds it too. One that cannot be
    // reached ends here, never starting a second player on the same databases.
    namespace single_instance = larkspin::single_instance;
    if (const auto root = larkspin::paths::startup_data_root(larkspin::context::kIdentifier)) {
        const auto handed = single_instance::hand_over_if_running(*root, own_launch, {},
                                                                  [] { larkspin::logging_init(); });
        if (handed) {
            larkspin::logging_shutdown();
            if (*handed == single_instance::HandOverResult::Handled) return 0;
            std::fprintf(stderr, "%s\n", single_instance::unreachable_text(*root).c_str());
            return single_instance::kUnreachableStatus;
        }
    }
    return larkspin::become_beside(larkspin::context::kProgramFileName, argv);
}

// The full program: the player, its servers and its interface. Users start it
// through the `larkspin` command (main.cpp) and its launcher (launch_main.cpp),
// which run it in their own process when neither a call nor a hand-over to a
// running instance answers the launch.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/db/backup_prompt.hpp"
#include "app/startup/run.hpp"
#include "core/base/free_heap.hpp"
#include "core/base/thread_name.hpp"

int main(int argc, char** argv) {
    // Before any thread: every arena the allocator makes from here on keeps to it.
    larkspin::base::fix_heap_thresholds();
    // The process keeps the name users start it by; threads made later take it
    // until they name themselves.
    larkspin::base::set_current_thread_name("larkspin");
    std::vector<std::string> args(argv + 1, argv + argc);

    // The backup-question process only asks and ends; nothing else starts in it.
    if (const auto answer = larkspin::backup_prompt::run_question_mode(args)) return *answer;

    try {
        return larkspin::startup::run(argc > 0 ? argv[0] : "larkspin", std::move(args));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "larkspin: fatal: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "larkspin: fatal: unknown fault\n");
    }
    return 101;
}

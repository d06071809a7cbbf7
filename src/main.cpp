#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/db/backup_prompt.hpp"
#include "app/startup/run.hpp"
#include "platform/bridge/bridge.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);

    // The backup-question process only asks and ends; nothing else starts in it.
    if (const auto answer = larkspin::backup_prompt::run_question_mode(args)) return *answer;

    // `larkspin call <command> [json-args]`: one command sent to the running program.
    if (!args.empty() && args[0] == "call") {
        if (args.size() < 2 || args.size() > 3) {
            std::fprintf(stderr, "usage: larkspin call <command> [json-args]\n");
            return 2;
        }
        std::optional<std::string_view> json;
        if (args.size() == 3) json = args[2];
        return larkspin::bridge::run_call_client(args[1], json, larkspin::bridge::default_info_file());
    }

    try {
        return larkspin::startup::run(argc > 0 ? argv[0] : "larkspin", std::move(args));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "larkspin: fatal: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "larkspin: fatal: unknown fault\n");
    }
    return 101;
}

/*
 * Matches the whole argument list against two exact shapes and prints from a command table built
 * for that one call. Any other arguments give nullopt, and no table is built for them.
 */
#include "app/startup/command_help_mode.hpp"

#include <cstdio>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/command_help.hpp"
#include "app/dispatch/command_table.hpp"

namespace larkspin::startup::command_help {
namespace {

// The status of a command line that names no command, as for any misuse.
constexpr int kUsageStatus = 2;

// Writes by length and not as a format string, so a percent sign in a help text goes out as it is.
void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int describe(const dispatch::CommandTable& table, const std::string& name) {
    const auto* entry = table.find(name);
    if (!entry) {
        std::fprintf(stderr, "larkspin: no command is named \"%s\"; `larkspin call --list` lists them all\n",
                     name.c_str());
        return kUsageStatus;
    }
    print(dispatch::command_help_text(*entry));
    return 0;
}

}  // namespace

std::optional<int> run_help_mode(std::span<const std::string> args) {
    if (args.size() == 1 && args[0] == kListFlag) {
        print(dispatch::command_list_text(commands::build_command_table()));
        return 0;
    }
    // The count is part of the match: `--describe-command` with no name gives nullopt, not status
    // 2.
    if (args.size() == 2 && args[0] == kDescribeFlag) return describe(commands::build_command_table(), args[1]);
    return std::nullopt;
}

}  // namespace larkspin::startup::command_help

#pragma once
// The program's help modes, which the `larkspin` front runs for
//   larkspin call --list            (larkspin-program --list-commands)
//   larkspin call <command> --help  (larkspin-program --describe-command <command>)
// The command table is the one source of what a command takes, and only this
// program builds it. A help mode builds the table alone (no state, instance,
// window or database), prints from it and ends, so it works with or without a
// running instance and touches neither.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace larkspin::startup::command_help {

inline constexpr std::string_view kListFlag = "--list-commands";
inline constexpr std::string_view kDescribeFlag = "--describe-command";

// The exit status of this process when `args` (the arguments after the program
// path) ask for a help mode, after printing: 0, or 2 for a name that is no
// command (with the reason on standard error). Nothing when they do not ask.
std::optional<int> run_help_mode(std::span<const std::string> args);

}  // namespace larkspin::startup::command_help

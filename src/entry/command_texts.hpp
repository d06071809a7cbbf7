#pragma once
// What the `larkspin` command says of the program's command table, generated from
// the table at build time (tools/command_texts_gen), so that listing or describing
// the commands loads nothing of the program.
#include <optional>
#include <string_view>

namespace larkspin::command_texts {

// `larkspin call --list`: one line per command, ordered by name.
std::string_view list_text();

// `larkspin call <command> --help`; none when no command is named `name`.
std::optional<std::string_view> help_text(std::string_view name);

}  // namespace larkspin::command_texts

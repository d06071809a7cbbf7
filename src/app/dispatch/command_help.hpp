#pragma once
// The command line's account of the command table: every command with its
// argument keys and their types, and one command in full. Read from the entries
// themselves, so it says what binding a call's arguments reads.
#include <string>

#include "app/dispatch/command_table.hpp"

namespace larkspin::dispatch {

// One line per command, ordered by name: the name, then "key: type" for each
// argument in declaration order, or "(no arguments)".
std::string command_list_text(const CommandTable& table);

// One command: how to call it, how it runs, each argument with its type, and the
// keys, strings or alternatives of every record, enumeration and union they name.
std::string command_help_text(const CommandEntry& entry);

}  // namespace larkspin::dispatch

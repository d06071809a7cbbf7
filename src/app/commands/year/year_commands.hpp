#pragma once
// The command groups of year/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_years, get_year_detail.
void register_year_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

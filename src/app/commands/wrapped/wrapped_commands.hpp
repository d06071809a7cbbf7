#pragma once
// The command groups of wrapped/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// wrapped_current_year.
void register_wrapped_current_year_commands(dispatch::CommandTable& table);
// get_wrapped, available_wrapped_years.
void register_wrapped_stats_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The answers that touch no state, the output list, and the refusals of what the
// parser could not turn into a runnable command.
#include <string>

#include "app/mpd/commands/command_scope.hpp"

namespace larkspin::mpd::commands {

// One "command" pair per command word this server answers, in a fixed order. Pure.
Pairs command_list();
// The tags a song block can carry, as "tagtype" pairs. Pure.
Pairs tag_types();
// The one output: "outputid" 0, "outputname" (the device the engine is set to, or
// "default" while it follows the system's default device), "outputenabled" 1.
Pairs outputs(const framework::AppHandle& app);

// idle inside a command list (code 2).
AckError idle_in_list();
// A known command with unusable arguments (code 2, the name as written).
AckError invalid_argument(const std::string& command);
// Any other word (code 5, the name as written, quoted in the message).
AckError unknown_command(const std::string& command);

}  // namespace larkspin::mpd::commands

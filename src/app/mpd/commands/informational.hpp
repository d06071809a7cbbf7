#pragma once
// The answers that touch no state and the output list.
#include "app/mpd/commands/command_scope.hpp"

namespace larkspin::mpd::commands {

// One "command" pair per row of the command table, in its order. Pure.
Pairs command_list();
// The tags a song block can carry, as "tagtype" pairs. Pure.
Pairs tag_types();
// The one output: "outputid" 0, "outputname" (the device the engine is set to, or
// "default" while it follows the system's default device), "outputenabled" 1.
Pairs outputs(const framework::AppHandle& app);

}  // namespace larkspin::mpd::commands

#pragma once
// "stats": library counts of the active profile and the (unkept) uptimes.
#include "app/mpd/commands/command_scope.hpp"

namespace larkspin::mpd::commands {

// "artists", "albums", "songs", "db_playtime" over the available local tracks
// (left out without a profile or when the query fails), then "uptime" and
// "playtime", both 0. Never fails. Blocking.
Pairs stats(AppState& state);

}  // namespace larkspin::mpd::commands

#pragma once
// Runs one parsed MPD command against the application and gives its answer.
#include "app/mpd/connection/connection_state.hpp"
#include "app/mpd/mpd_context.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::commands {

// Blocking: waits on the database, the engine's action lock and the player
// actions. `authorised` is the connection's flag; only "password" sets it. Long
// answers are written to `out` while they are produced, ahead of the returned pairs.
connection::CommandAnswer execute(const protocol::MpdCommand& command, const MpdContext& context, bool& authorised,
                                  connection::AnswerWriter& out);

}  // namespace larkspin::mpd::commands

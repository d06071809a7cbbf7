#pragma once
// random, repeat, single and consume, mapped onto the active profile's own repeat
// mode and shuffle, so a change made here shows in the interface and the other way
// round. Each reads and writes under the engine's action lock and announces the
// options after giving it back.
#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::commands {

// Shuffle on keeps the grouping chosen last in the interface; the queue is
// reordered (or restored) as the interface's own switch does, then the queue is
// announced as well.
CommandAnswer random(const CommandScope& scope, const protocol::Random& command);
// On keeps single-track repeat when it is set, else repeats all; off turns repeat
// off.
CommandAnswer repeat(const CommandScope& scope, const protocol::Repeat& command);
// On is single-track repeat; off turns single-track repeat into repeat all and
// leaves any other mode; oneshot is refused.
CommandAnswer single(const CommandScope& scope, const protocol::Single& command);
// Only off, which changes nothing.
CommandAnswer consume(const protocol::Consume& command);

}  // namespace larkspin::mpd::commands

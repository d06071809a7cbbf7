#pragma once
// The transport commands: play, playid, pause, stop, next, previous, seek, seekid
// and seekcur. They drive the player through the same player actions as the
// desktop's own controls, naming the surface "mpd"; what those actions do when
// they fail is theirs to log, and the client still hears success. Each announces
// the player (next and previous also the queue).
#include <cstdint>

#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::commands {

// Without a position: play or resume. With one: code 50 without a profile, code 2
// "Bad song index" past the queue's end, else a jump to that entry.
CommandAnswer play(const CommandScope& scope, const protocol::Play& command);
// As play, by queue row id (code 50 "No such song" for an unknown id).
CommandAnswer play_id(const CommandScope& scope, const protocol::PlayId& command);
// Without an argument toggles; 1 pauses; 0 plays.
Pairs pause(const CommandScope& scope, const protocol::Pause& command);
Pairs stop(const CommandScope& scope);
Pairs next(const CommandScope& scope);
Pairs previous(const CommandScope& scope);
// Jumps to the entry first unless it is the one playing or paused, then seeks.
CommandAnswer seek(const CommandScope& scope, const protocol::Seek& command);
CommandAnswer seek_id(const CommandScope& scope, const protocol::SeekId& command);
// Seeks the current track to the time, or by it when it carried a sign; needs no
// profile.
Pairs seek_current(const CommandScope& scope, const protocol::SeekCur& command);

// Seconds as a millisecond target: negative and NaN give 0, too large saturates.
std::uint64_t seek_target_ms(double seconds);

}  // namespace larkspin::mpd::commands

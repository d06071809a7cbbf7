#pragma once
// The queue edits: clear, delete, deleteid, move, moveid and shuffle. Each edits
// the active profile's queue through the queue services while holding the engine's
// action lock from its first read to its last write, so it never interleaves with
// the interface's own edits or the player's steps. After a successful edit, with
// the lock and the profile released, the interface hears of the change, the next
// track is planned again and idle clients are told (queue version first).
#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::commands {

// Every one answers code 50 "no active profile" without a profile and code 2 with
// the error's text when the database refuses the edit (nothing then changes).
CommandAnswer clear(const CommandScope& scope);
// Code 2 "Bad song index" for a range that starts at or past the end or is empty.
CommandAnswer delete_range(const CommandScope& scope, const protocol::Delete& command);
// Code 50 "No such song" when no entry has the id.
CommandAnswer delete_id(const CommandScope& scope, const protocol::DeleteId& command);
// Moves a single position only (code 2 "range move is not supported" otherwise);
// code 2 "Bad song index" when the source or the target is not in the queue.
CommandAnswer move(const CommandScope& scope, const protocol::Move& command);
// Code 50 "No such song" for an unknown id, then code 2 "Bad song index" for a
// target not in the queue.
CommandAnswer move_id(const CommandScope& scope, const protocol::MoveId& command);
// Shuffles the whole queue now, the current entry first (the shuffle option is
// left as it is). A queue of fewer than two entries stays as it is.
CommandAnswer shuffle(const CommandScope& scope);

}  // namespace larkspin::mpd::commands

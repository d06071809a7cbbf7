#pragma once
// The read-only queue commands: playlistinfo, playlistid and currentsong. Without
// an active profile they answer nothing rather than fail.
#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::commands {

// The whole queue, or the entries of a range (code 2 "Bad song index" when it
// starts at or past the end or is empty, "queue read failed" when the read fails).
// Song blocks are written to `out` as they are formatted. A whole queue whose
// read fails after part of it was sent ends in "queue read failed" (code 2).
CommandAnswer playlist_info(const CommandScope& scope, const protocol::PlaylistInfo& command, AnswerWriter& out);
// The whole queue (written to `out` like playlist_info's), or the entry with that
// id (code 50 "No such song" when there is none or the read fails).
CommandAnswer playlist_id(const CommandScope& scope, const protocol::PlaylistId& command, AnswerWriter& out);
// The entry at the current index while the engine stands on a library track;
// nothing otherwise. Never fails.
Pairs current_song(const CommandScope& scope);

}  // namespace larkspin::mpd::commands

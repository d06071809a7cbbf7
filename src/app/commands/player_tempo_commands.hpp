#pragma once
// The tempo and pitch commands: a getter and a setter each for the playback
// speed, the pitch offset in semitones and the keep-pitch flag.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_player_tempo_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

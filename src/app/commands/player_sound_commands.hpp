#pragma once
// The sound setting commands (ReplayGain and its options, normalisation, DSD
// output, balance, stereo width, mono, visualizer), player_get_visualizer and
// player_get_audio_settings. They inject the application state as "state", the
// engine as "engine" and, for the loudness setters, the application handle.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_player_sound_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The output-device commands: player_list_output_devices (injects the engine's
// output slot as "engine"), player_probe_output_device, the output switches, the
// exclusive-output readers and the output options.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_output_device_commands(dispatch::CommandTable& table);

// player_set_output_device, player_reopen_output_device and
// player_set_exclusive_output (player_output.cpp).
void register_output_switch_commands(dispatch::CommandTable& table);

// player_get_exclusive_output and player_get_exclusive_output_state
// (synchronous, exclusive_output.cpp).
void register_exclusive_output_commands(dispatch::CommandTable& table);

// player_set_match_source_rate and player_set_pause_on_device_loss
// (output_options.cpp).
void register_output_option_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The output-device commands: player_list_output_devices (injects the engine's
// output slot as "engine") and player_probe_output_device.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_output_device_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The command groups of dlna/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// dlna_get_config, dlna_get_status, dlna_set_config, dlna_set_labels.
void register_dlna_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

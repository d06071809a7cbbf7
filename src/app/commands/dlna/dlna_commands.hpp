#pragma once
// The media server's settings page: dlna_get_status, dlna_set_config,
// dlna_get_config and dlna_set_labels.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_dlna_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

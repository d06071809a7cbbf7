#pragma once
// The command groups of network/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// network_source_list, network_source_test, network_source_add, network_source_remove, network_source_set_credentials, network_cache_info, network_cache_clear, network_cache_limit_changed, network_blocked_tracks.
void register_network_library_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

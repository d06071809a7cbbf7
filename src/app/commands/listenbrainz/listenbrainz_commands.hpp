#pragma once
// The command groups of listenbrainz/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// listenbrainz_connect, listenbrainz_get_status, listenbrainz_disconnect.
void register_listenbrainz_account_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The command groups of lastfm/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// lastfm_login, lastfm_get_status, lastfm_logout.
void register_lastfm_account_commands(dispatch::CommandTable& table);
// set_lastfm_api_key, get_lastfm_api_key, set_lastfm_api_secret, get_lastfm_api_secret.
void register_lastfm_setting_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

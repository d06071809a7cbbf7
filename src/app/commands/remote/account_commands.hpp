#pragma once
// The companion-server account page: remote_detect_server, remote_get_status,
// remote_begin_login, remote_sign_out and remote_forget_server.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_remote_account_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands

#pragma once
// The password gate in front of every command and the "password" command.
#include <string_view>

#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::commands {

// None when the command may run: the rows open to anyone (ping, close and
// password) always, everything else once the connection is authorised. Otherwise code 4 with an empty command
// name, whatever the command was (unknown and malformed ones included). Pure.
std::optional<AckError> refusal_before_password(const protocol::MpdCommand& command, bool authorised);

// With no configured password any text authorises; otherwise only the same bytes
// do. A wrong password answers code 3 and leaves the flag as it was.
CommandAnswer password(const protocol::Password& given, std::string_view configured, bool& authorised);

}  // namespace larkspin::mpd::commands

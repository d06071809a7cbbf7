#pragma once
// Turns one MPD command line (without its line end) into a typed command. Never
// fails: a line without tokens gives nothing, a known command word with missing
// or unusable arguments gives BadArgument, any other word UnrecognisedCommand.
// Arguments beyond those a command reads are ignored. Pure.
#include <optional>
#include <string_view>

#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::protocol {

std::optional<MpdCommand> parse_line(std::string_view line);

}  // namespace larkspin::mpd::protocol

#pragma once
// Reads one "Name: value" header out of a block of header lines (the network
// discovery responder uses it on the datagrams it receives).
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::text {

// The value of the first line whose part before its first colon, trimmed of
// white space, equals `name` ignoring ASCII letter case; the value is the part
// after the colon, trimmed. Lines end at line feeds (a carriage return just before
// one goes with it); lines without a colon are skipped. Nothing when no line
// matches. Pure.
std::optional<std::string> header_value(std::string_view text, std::string_view name);

}  // namespace larkspin::text

#pragma once
// The address under which other machines on the local network most likely reach
// this one: what a server shows the user next to its port.
#include <optional>
#include <string>

namespace larkspin::base {

// The first IPv4 address, in dotted decimal, of an interface that is up, not the
// loopback and not point-to-point; a private (LAN) address is preferred over a
// public one. None when there is no such interface. Reads the system's interface
// list; any thread.
std::optional<std::string> primary_ipv4_address();

}  // namespace larkspin::base

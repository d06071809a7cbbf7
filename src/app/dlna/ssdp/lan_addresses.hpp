#pragma once
// The machine's usable IPv4 addresses, best first: the first one is the host of
// the server's base address, and every one is announced on. Built afresh at each
// server start; never fails (a failed enumeration gives an empty list).
#include <optional>
#include <string>
#include <vector>

#include "app/dlna/ssdp/interface_addr.hpp"

namespace larkspin::dlna {

std::vector<InterfaceAddr> lan_ipv4_addrs();

// The first of those addresses in dotted decimal, none when there is none: the
// host that other servers of this machine (MPD) show beside their port.
std::optional<std::string> primary_address();

}  // namespace larkspin::dlna

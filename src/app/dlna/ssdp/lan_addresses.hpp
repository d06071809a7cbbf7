#pragma once
// The machine's usable IPv4 addresses, best first: the first one is the host of
// the server's base address, and every one is announced on. Built afresh at each
// server start; never fails (a failed enumeration gives an empty list).
#include <vector>

#include "app/dlna/ssdp/interface_addr.hpp"

namespace larkspin::dlna {

std::vector<InterfaceAddr> lan_ipv4_addrs();

}  // namespace larkspin::dlna

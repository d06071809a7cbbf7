#pragma once
// The preference class of one IPv4 interface address: which of the machine's
// addresses renderers on the LAN are most likely to reach. Private addresses of
// physical adapters come first, link-local addresses last.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/dlna/ssdp/interface_addr.hpp"

namespace larkspin::dlna {

// What the ranking reads of the adapter that holds an address.
struct AdapterInfo {
    std::string name;             // the interface name ("eth0", "wlp2s0", "docker0")
    bool up = false;              // operationally up
    bool point_to_point = false;  // a PPP or tunnel adapter (WireGuard, tun)
};

// One address entry of the system's interface list: the adapter that holds it and
// its IPv4 address, none for IPv6 and other families.
struct AdapterAddress {
    AdapterInfo adapter;
    std::optional<InterfaceAddr> ipv4;
};

// The rank, 0 (best) to 4, of an IPv4 entry with its address and netmask; none for
// any other entry. 0 a private address on a physical adapter, 1 another address
// on a physical adapter, 2 and 3 the same on a virtual one, 4 link-local
// (169.254/16) on any adapter. An adapter is virtual when it is not up, is
// point-to-point, or its name looks like a container bridge, VM switch or VPN.
// Loopback entries are the caller's to drop. Pure.
std::optional<std::pair<int, InterfaceAddr>> rank_interface(const AdapterAddress& candidate);

}  // namespace larkspin::dlna

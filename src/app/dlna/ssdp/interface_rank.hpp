#pragma once
// The preference class of one IPv4 interface address: which of the machine's
// addresses renderers on the LAN are most likely to reach. Private addresses of
// physical adapters come first, link-local addresses last.
#include <cstdint>
#include <string>

namespace larkspin::dlna {

// What the ranking reads of the adapter that holds an address.
struct AdapterInfo {
    std::string name;             // the interface name ("eth0", "wlp2s0", "docker0")
    bool up = false;              // operationally up
    bool point_to_point = false;  // a PPP or tunnel adapter (WireGuard, tun)
};

// 0 (best) to 4: 0 a private address on a physical adapter, 1 another address on a
// physical adapter, 2 and 3 the same on a virtual one, 4 link-local (169.254/16)
// on any adapter. An adapter is virtual when it is not up, is point-to-point, or
// its name looks like a container bridge, VM switch or VPN. `ip` is in host byte
// order. Pure.
int interface_rank(std::uint32_t ip, const AdapterInfo& adapter);

}  // namespace larkspin::dlna

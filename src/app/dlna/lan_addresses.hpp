#pragma once
// The machine's usable IPv4 interface addresses, best first: the first becomes
// the host of the server's base address, and discovery works on every one.
// Built afresh at every server start; nothing is cached.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/dlna/interface_rank.hpp"

namespace larkspin::dlna {

// One usable IPv4 interface; both fields in host byte order.
struct InterfaceAddr {
    std::uint32_t ip = 0;
    std::uint32_t netmask = 0;

    friend bool operator==(const InterfaceAddr&, const InterfaceAddr&) = default;
};

// One address entry of the system's interface list, as the ordering reads it.
struct AdapterAddress {
    AdapterInfo adapter;
    std::optional<InterfaceAddr> ipv4;  // none for IPv6 and other families
};

// Drops loopback (127.0.0.0/8) and non-IPv4 entries and sorts the rest stably by
// `interface_rank`, so entries of equal rank keep the system's order. Pure.
std::vector<InterfaceAddr> order_lan_addresses(std::span<const AdapterAddress> entries);

// The system's interface addresses (getifaddrs, with each interface's operational
// state and link type from /sys/class/net), ordered by `order_lan_addresses`.
// Never fails: when the list cannot be read the failure is logged and the answer
// is empty.
std::vector<InterfaceAddr> lan_ipv4_addrs();

// "192.168.1.10" for an address in host byte order.
std::string dotted_quad(std::uint32_t ip);

}  // namespace larkspin::dlna

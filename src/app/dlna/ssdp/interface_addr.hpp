#pragma once
// One usable IPv4 address of this machine with its netmask, as the server
// announces itself on it. Both in network byte order, as the socket calls take them.
#include <cstdint>
#include <string>

namespace larkspin::dlna {

struct InterfaceAddr {
    std::uint32_t ip = 0;
    std::uint32_t netmask = 0;

    bool operator==(const InterfaceAddr&) const = default;
};

// "192.168.1.10" for an address in network byte order.
std::string dotted_quad(std::uint32_t network_order_ip);

}  // namespace larkspin::dlna

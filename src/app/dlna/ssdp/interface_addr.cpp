#include "app/dlna/ssdp/interface_addr.hpp"

#include <netinet/in.h>

namespace larkspin::dlna {

std::string dotted_quad(std::uint32_t network_order_ip) {
    const std::uint32_t ip = ntohl(network_order_ip);
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
           "." + std::to_string(ip & 0xFF);
}

}  // namespace larkspin::dlna

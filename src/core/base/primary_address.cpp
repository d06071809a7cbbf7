/*
 * Walks the system's interface list in its own order, returning the first private IPv4 address at
 * once and remembering the first other one as the fallback.
 */
#include "core/base/primary_address.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace larkspin::base {

namespace {

struct InterfaceListFree {
    void operator()(ifaddrs* list) const noexcept { ::freeifaddrs(list); }
};

bool is_private_ipv4(std::uint32_t host_order) {
    return (host_order >> 24) == 10 || (host_order >> 20) == ((172u << 4) | 1u) || (host_order >> 16) == ((192u << 8) | 168u);
}

}  // namespace

std::optional<std::string> primary_ipv4_address() {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, InterfaceListFree> list(raw);
    std::optional<std::string> public_choice;
    for (const ifaddrs* entry = raw; entry != nullptr; entry = entry->ifa_next) {
        // An entry may carry no address, so the pointer is tested before the family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)) != 0) continue;
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr) continue;
        if (is_private_ipv4(ntohl(ipv4->sin_addr.s_addr))) return std::string(text);
        if (!public_choice) public_choice = std::string(text);
    }
    return public_choice;
}

}  // namespace larkspin::base

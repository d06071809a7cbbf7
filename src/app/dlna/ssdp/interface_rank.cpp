/*
 * Turns one address entry into a sort key, lower being better. The address is swapped to host
 * order for the block tests, which compare leading bits, while the caller gets the network-order
 * value back unchanged. Link-local is decided first and overrides the adapter; otherwise the
 * adapter gives 0 or 2 and the address block adds 0 or 1.
 */
#include "app/dlna/ssdp/interface_rank.hpp"

#include <arpa/inet.h>

#include <array>
#include <string_view>

#include "core/base/strings.hpp"

namespace larkspin::dlna {

namespace {

// Names that container runtimes, hypervisors and VPN clients give the adapters they make.
constexpr std::array<std::string_view, 16> kVirtualNamePrefixes = {
    "docker", "br-", "veth", "virbr", "vboxnet", "vmnet",  "tun", "tap",
    "wg",     "zt",  "utun", "lxcbr", "lxdbr",   "podman", "cni", "flannel",
};
constexpr std::array<std::string_view, 12> kVirtualNameParts = {
    "vethernet", "virtualbox", "vmware",    "hyper-v", "wsl",      "docker",
    "tailscale", "zerotier",   "wireguard", "openvpn", "nordlynx", "vpn",
};

constexpr bool in_block(std::uint32_t ip, std::uint32_t block, int prefix_bits) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - prefix_bits);
    return (ip & mask) == block;
}

constexpr std::uint32_t ipv4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

bool is_link_local(std::uint32_t ip) { return in_block(ip, ipv4(169, 254, 0, 0), 16); }

bool is_private(std::uint32_t ip) {
    return in_block(ip, ipv4(10, 0, 0, 0), 8) || in_block(ip, ipv4(172, 16, 0, 0), 12) ||
           in_block(ip, ipv4(192, 168, 0, 0), 16);
}

bool has_virtual_name(std::string_view name) {
    // The name is lowered once, so entries in both lists must be lower case to match.
    const std::string lower = base::to_lower_ascii(name);
    for (const std::string_view prefix : kVirtualNamePrefixes) {
        if (std::string_view(lower).starts_with(prefix)) return true;
    }
    for (const std::string_view part : kVirtualNameParts) {
        if (lower.find(part) != std::string::npos) return true;
    }
    return false;
}

bool is_virtual(const AdapterInfo& adapter) {
    return !adapter.up || adapter.point_to_point || has_virtual_name(adapter.name);
}

}  // namespace

std::optional<std::pair<int, InterfaceAddr>> rank_interface(const AdapterAddress& candidate) {
    if (!candidate.ipv4) return std::nullopt;
    const std::uint32_t ip = ntohl(candidate.ipv4->ip);
    if (is_link_local(ip)) return std::pair{4, *candidate.ipv4};
    const int kind = is_virtual(candidate.adapter) ? 2 : 0;
    // A public address on "docker0" gives 2 + 1 = 3.
    return std::pair{kind + (is_private(ip) ? 0 : 1), *candidate.ipv4};
}

}  // namespace larkspin::dlna

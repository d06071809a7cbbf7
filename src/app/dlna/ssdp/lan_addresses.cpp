/*
 * Takes the kernel's interface list, adds each device's state from /sys/class/net, and returns the
 * IPv4 addresses sorted by rank. system_addresses copies what it needs into entries that own their
 * strings, so filtering and sorting no longer touch the kernel's list. Nothing is cached: each
 * call enumerates again.
 */
#include "app/dlna/ssdp/lan_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <system_error>

#include "app/dlna/ssdp/lan_address_order.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dlna {

namespace {

constexpr std::string_view kLanLogTarget = "larkspin_lib::dlna";
constexpr const char* kSysClassNet = "/sys/class/net/";

// One call on the head frees the whole list, so only the head may be owned.
struct IfaddrsFree {
    void operator()(ifaddrs* list) const noexcept { ::freeifaddrs(list); }
};

// A file that cannot be read gives an empty string, which the callers take as not up and not
// point-to-point.
std::string first_line_of(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// An alias label ("eth0:1") shares its device's state; /sys knows only the device.
std::string device_of(std::string_view label) { return std::string(label.substr(0, label.find(':'))); }

// "up" is the kernel's own verdict; drivers that never report a state say
// "unknown", and then the administrative and carrier flags decide.
bool is_operationally_up(const std::string& device, unsigned flags) {
    const std::string state = first_line_of(kSysClassNet + device + "/operstate");
    if (state == "up") return true;
    if (state == "unknown") return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0;
    // Other states, such as "down" or "dormant", only worsen the rank; the address stays in the
    // list.
    return false;
}

// PPP links, IP-in-IP tunnels and links without a hardware header (tun devices,
// WireGuard) are the point-to-point kinds.
bool is_point_to_point_link(const std::string& device) {
    const std::string text = first_line_of(kSysClassNet + device + "/type");
    unsigned type = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), type);
    if (ec != std::errc()) return false;
    return type == ARPHRD_PPP || type == ARPHRD_TUNNEL || type == ARPHRD_TUNNEL6 || type == ARPHRD_NONE;
}

std::uint32_t network_order(const sockaddr* address) {
    // Valid for AF_INET entries only; the caller checks the family first.
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

bool is_loopback(std::uint32_t network_order_ip) { return (ntohl(network_order_ip) >> 24) == 127; }

std::vector<AdapterAddress> system_addresses(const ifaddrs* list) {
    std::vector<AdapterAddress> entries;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs reports an interface without an address by a null pointer, so this comes
        // before the family is read.
        if (entry->ifa_addr == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        // Link-layer entries carry no address; IPv6 ones are listed only to be dropped.
        if (family != AF_INET && family != AF_INET6) continue;
        AdapterAddress item;
        const std::string device = device_of(entry->ifa_name);
        item.adapter =
            AdapterInfo{entry->ifa_name, is_operationally_up(device, entry->ifa_flags), is_point_to_point_link(device)};
        if (family == AF_INET) {
            // A missing netmask becomes 0, which the matching of senders to interfaces treats as
            // covering nobody.
            const std::uint32_t mask = entry->ifa_netmask != nullptr ? network_order(entry->ifa_netmask) : 0;
            item.ipv4 = InterfaceAddr{network_order(entry->ifa_addr), mask};
        }
        entries.push_back(std::move(item));
    }
    return entries;
}

}  // namespace

std::vector<InterfaceAddr> order_lan_addresses(std::span<const AdapterAddress> entries) {
    struct Ranked {
        int rank;
        InterfaceAddr address;
    };
    std::vector<Ranked> ranked;
    for (const AdapterAddress& entry : entries) {
        if (entry.ipv4 && is_loopback(entry.ipv4->ip)) continue;
        if (auto rank = rank_interface(entry)) ranked.push_back({rank->first, rank->second});
    }
    // Ranks 2, 0, 1, 0 become 0, 0, 1, 2 with the two zeros in their listed order. An unstable
    // sort could change which of two equal addresses comes first, and with it the primary address.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    std::vector<InterfaceAddr> ordered;
    ordered.reserve(ranked.size());
    for (const Ranked& r : ranked) ordered.push_back(r.address);
    return ordered;
}

std::vector<InterfaceAddr> lan_ipv4_addrs() {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) {
        log::warn(kLanLogTarget, "listing network interfaces failed",
                  {{"err", std::error_code(errno, std::system_category()).message()}});
        return {};
    }
    // Taken over only after success; from here the list is freed on every way out, an exception
    // while copying included.
    const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
    const std::vector<AdapterAddress> entries = system_addresses(raw);
    return order_lan_addresses(entries);
}

std::optional<std::string> primary_address() {
    const std::vector<InterfaceAddr> addresses = lan_ipv4_addrs();
    if (addresses.empty()) return std::nullopt;
    return dotted_quad(addresses.front().ip);
}

}  // namespace larkspin::dlna

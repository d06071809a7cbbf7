/*
 * Decides whether a datagram is answered and builds the answers. The sender's address counts
 * twice: it decides whether to reply at all, and it picks the interface whose address goes into
 * LOCATION; both use the netmask test in covers. Announcements take their types and service names
 * from the same helpers as replies, so both describe the device alike.
 */
#include "app/dlna/ssdp/search_reply.hpp"

#include <array>
#include <cstring>

#include "app/dlna/ssdp/messages.hpp"
#include "core/base/public_address.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/text/header_value.hpp"

namespace larkspin::dlna::ssdp {

namespace {

constexpr std::string_view kSearchMethod = "M-SEARCH";

bool covers(const InterfaceAddr& interface, std::uint32_t sender) {
    return interface.netmask != 0 && (interface.ip & interface.netmask) == (sender & interface.netmask);
}

}  // namespace

bool answers_sender(std::span<const InterfaceAddr> interfaces, std::optional<std::uint32_t> sender) {
    if (!sender) return true;  // a socket of this family never reports one
    std::array<std::uint8_t, 4> bytes{};
    // Copying the network-order value gives the bytes in written order on any host, 192 first for
    // 192.168.1.10.
    std::memcpy(bytes.data(), &*sender, bytes.size());
    if (!base::is_public_ipv4(bytes)) return true;
    // A LAN may itself use public addresses, so a listed netmask can still admit the sender.
    for (const InterfaceAddr& interface : interfaces) {
        if (covers(interface, *sender)) return true;
    }
    return false;
}

const InterfaceAddr& interface_for_sender(std::span<const InterfaceAddr> interfaces,
                                          std::optional<std::uint32_t> sender) {
    if (sender) {
        for (const InterfaceAddr& candidate : interfaces) {
            if (covers(candidate, *sender)) return candidate;
        }
    }
    // The result refers into the caller's list and must not outlive it.
    return interfaces.front();
}

std::vector<std::string> search_replies(std::string_view datagram, std::optional<std::uint32_t> sender,
                                        const SsdpShared& shared) {
    if (!datagram.starts_with(kSearchMethod) || !base::is_valid_utf8(datagram)) return {};
    if (!answers_sender(shared.interfaces, sender)) return {};
    const std::optional<std::string> search_target = text::header_value(datagram, "ST");
    if (!search_target) return {};
    const std::string location = location_for(interface_for_sender(shared.interfaces, sender).ip, shared.http_port);
    std::vector<std::string> replies;
    for (const std::string& type : targets_for(*search_target, shared.uuid)) {
        replies.push_back(reply_datagram(location, type, usn_for(type, shared.uuid)));
    }
    return replies;
}

std::vector<std::string> alive_datagrams(const SsdpShared& shared, const InterfaceAddr& interface) {
    // Unlike a reply, an announcement names the address of the interface it is given, with no
    // sender to match.
    const std::string location = location_for(interface.ip, shared.http_port);
    std::vector<std::string> datagrams;
    for (const std::string& type : notification_types(shared.uuid)) {
        datagrams.push_back(notify_datagram(location, type, usn_for(type, shared.uuid)));
    }
    return datagrams;
}

}  // namespace larkspin::dlna::ssdp

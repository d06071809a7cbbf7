#pragma once
// What the listener answers to one received datagram: which interface the
// sender can reach, and the reply datagrams in the order they are sent.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dlna/ssdp/interface_addr.hpp"

namespace larkspin::dlna::ssdp {

// Read-only after the start; shared by the listener and the announcer.
struct SsdpShared {
    std::string uuid;                       // without the "uuid:" prefix
    std::vector<InterfaceAddr> interfaces;  // best first, never empty
    std::uint16_t http_port = 0;
};

// The first interface whose non-zero netmask covers `sender` (network byte
// order, as the interfaces), else the first one; also the first one for a sender
// without an IPv4 address.
// `interfaces` must not be empty.
const InterfaceAddr& interface_for_sender(std::span<const InterfaceAddr> interfaces,
                                          std::optional<std::uint32_t> sender);

// Whether a search from `sender` is answered: a sender on the local network (a
// private, link-local or shared address, or one a listed netmask covers) is, a
// public one elsewhere is not. Replies are several times the size of the search,
// so answering anyone would let a forged search aim them at a third party.
bool answers_sender(std::span<const InterfaceAddr> interfaces, std::optional<std::uint32_t> sender);

// The replies to `datagram`, in order: none unless it is UTF-8 text that starts
// with "M-SEARCH" (exact case) and has an ST header, and `answers_sender` holds;
// else one per type that `targets_for` gives, pointing at the interface chosen
// for `sender`.
std::vector<std::string> search_replies(std::string_view datagram, std::optional<std::uint32_t> sender,
                                        const SsdpShared& shared);

// The five "ssdp:alive" announcements for one interface, in type order.
std::vector<std::string> alive_datagrams(const SsdpShared& shared, const InterfaceAddr& interface);

}  // namespace larkspin::dlna::ssdp

#pragma once
// The texts of the discovery protocol: the five notification types the device
// answers to, their unique service names, and the reply and announcement
// datagrams. Pure functions of the device's identifier and address.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::dlna::ssdp {

// The same in every message; it does not follow the application's version.
inline constexpr std::string_view kServerText = "Larkspin/0.1 UPnP/1.0 LarkspinMediaServer/1.0";
inline constexpr std::string_view kGroupAddress = "239.255.255.250";
inline constexpr std::uint16_t kPort = 1900;
inline constexpr int kMaxAgeSeconds = 1800;
// Far enough for a home network's few routers, no further.
inline constexpr int kMulticastTtl = 4;

// The five notification types, always in this order: root device, the device
// itself (the second is completed by the device's identifier), the media server
// device type and its two services.
inline constexpr std::array<std::string_view, 5> kNotificationTypes = {
    "upnp:rootdevice", "uuid:", "urn:schemas-upnp-org:device:MediaServer:1",
    "urn:schemas-upnp-org:service:ContentDirectory:1", "urn:schemas-upnp-org:service:ConnectionManager:1"};

// kNotificationTypes for the device `uuid` (given without its "uuid:" prefix).
std::array<std::string, 5> notification_types(std::string_view uuid);

// "uuid:<uuid>" for the device's own type; "uuid:<uuid>::<type>" for the others.
std::string usn_for(std::string_view type, std::string_view uuid);

// The types that answer a search for `search_target` (trimmed), in list order:
// all five for "ssdp:all" (exact case), else those equal to it byte for byte.
std::vector<std::string> targets_for(std::string_view search_target, std::string_view uuid);

// "http://<ip>:<port>/description.xml"; `ip` in network byte order.
std::string location_for(std::uint32_t network_order_ip, std::uint16_t http_port);

// The unicast answer to a search, for one type.
std::string reply_datagram(std::string_view location, std::string_view type, std::string_view usn);

// The multicast "ssdp:alive" announcement of one type.
std::string notify_datagram(std::string_view location, std::string_view type, std::string_view usn);

}  // namespace larkspin::dlna::ssdp

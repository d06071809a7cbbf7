/*
 * Builds the protocol texts by plain concatenation. notification_types completes the type list for
 * one device, targets_for filters that list by a search target, and usn_for derives the service
 * name from a type. The datagram builders insert these finished strings unescaped, so a line break
 * in one would split a header. Header lines end in CRLF and an empty line closes each message.
 */
#include "app/dlna/ssdp/messages.hpp"

#include "app/dlna/ssdp/interface_addr.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::dlna::ssdp {

namespace {

constexpr std::string_view kSearchAll = "ssdp:all";
constexpr std::string_view kUuidPrefix = "uuid:";

std::string max_age_line() { return "CACHE-CONTROL: max-age=" + std::to_string(kMaxAgeSeconds) + "\r\n"; }

}  // namespace

std::array<std::string, 5> notification_types(std::string_view uuid) {
    std::array<std::string, 5> types;
    for (std::size_t i = 0; i < types.size(); ++i) types[i] = std::string(kNotificationTypes[i]);
    // Index 1 is the bare "uuid:" entry of kNotificationTypes; reordering that list would append
    // the identifier to another type.
    types[1] += uuid;
    return types;
}

std::string usn_for(std::string_view type, std::string_view uuid) {
    std::string device = std::string(kUuidPrefix) + std::string(uuid);
    // With uuid "ab", "uuid:ab" stays as it is, while "upnp:rootdevice" gives
    // "uuid:ab::upnp:rootdevice".
    if (type == device) return device;
    return device + "::" + std::string(type);
}

std::vector<std::string> targets_for(std::string_view search_target, std::string_view uuid) {
    const std::string_view wanted = text::trim_white_space(search_target);
    std::vector<std::string> targets;
    for (std::string& type : notification_types(uuid)) {
        // The five types differ, so a specific target matches one at most; an unknown or empty
        // target gives an empty list and thus no reply.
        if (wanted == kSearchAll || wanted == type) targets.push_back(std::move(type));
    }
    return targets;
}

std::string location_for(std::uint32_t network_order_ip, std::uint16_t http_port) {
    return "http://" + dotted_quad(network_order_ip) + ":" + std::to_string(http_port) + "/description.xml";
}

std::string reply_datagram(std::string_view location, std::string_view type, std::string_view usn) {
    std::string text = "HTTP/1.1 200 OK\r\n";
    text += max_age_line();
    // EXT has no value, but UPnP requires the header in a search response.
    text += "EXT:\r\n";
    text.append("LOCATION: ").append(location).append("\r\n");
    text.append("SERVER: ").append(kServerText).append("\r\n");
    text.append("ST: ").append(type).append("\r\n");
    text.append("USN: ").append(usn).append("\r\n");
    text += "\r\n";
    return text;
}

std::string notify_datagram(std::string_view location, std::string_view type, std::string_view usn) {
    std::string text = "NOTIFY * HTTP/1.1\r\n";
    text.append("HOST: ").append(kGroupAddress).append(":").append(std::to_string(kPort)).append("\r\n");
    text += max_age_line();
    text.append("LOCATION: ").append(location).append("\r\n");
    text.append("NT: ").append(type).append("\r\n");
    text += "NTS: ssdp:alive\r\n";
    text.append("SERVER: ").append(kServerText).append("\r\n");
    text.append("USN: ").append(usn).append("\r\n");
    text += "\r\n";
    return text;
}

}  // namespace larkspin::dlna::ssdp

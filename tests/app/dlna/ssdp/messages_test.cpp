/*
 * Exercises SSDP search answering and announcing as plain text; the tests open no socket. A search
 * target is expanded into notification types, each type gets a USN, and a location URL is built
 * from an interface address; the datagram builders join these. The later tests run the same pieces
 * through search_replies and alive_datagrams and read the results back with header_value. The
 * sender's address, checked against the listed netmasks, decides which interface LOCATION names
 * and whether there is a reply.
 */
#include "app/dlna/ssdp/messages.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <array>
#include <string>
#include <vector>

#include "app/dlna/device_uuid.hpp"
#include "app/dlna/ssdp/lan_address_order.hpp"
#include "app/dlna/ssdp/search_reply.hpp"
#include "core/text/header_value.hpp"

namespace larkspin::dlna::ssdp {
namespace {

// In network byte order, as interface addresses are held.
std::uint32_t ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // htonl puts the first octet first in memory on any host, so ip(10, 0, 0, 5) is stored as the
    // bytes 10, 0, 0, 5. Netmasks are built the same way, so address and mask can be ANDed without
    // swapping.
    return htonl((a << 24) | (b << 16) | (c << 8) | d);
}

const std::string kUuid = "025d8e05-5f68-577f-af8f-13ae0f50655c";
const std::string kMediaServer = "urn:schemas-upnp-org:device:MediaServer:1";
const std::string kContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
const std::string kConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";

// Takes a whole header line, not just a value, so a case can vary the header name's case or leave
// ST out.
std::string search(const std::string& st_line) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n" + st_line +
           "\r\n\r\n";
}

TEST(SsdpTargets, SearchAllOrOneExactType) {
    const std::vector<std::string> all = {"upnp:rootdevice", "uuid:" + kUuid, kMediaServer, kContentDirectory,
                                          kConnectionManager};
    struct Case {
        std::string target;
        std::vector<std::string> want;
    };
    // Surrounding blanks are dropped, but the comparison is otherwise exact: "SSDP:ALL", a
    // lower-cased device type, version 2 of MediaServer and another device's UUID each match
    // nothing.
    const Case cases[] = {
        {"ssdp:all", all},
        {"  ssdp:all \t", all},
        {"SSDP:ALL", {}},
        {"upnp:rootdevice", {"upnp:rootdevice"}},
        {"uuid:" + kUuid, {"uuid:" + kUuid}},
        {"uuid:" + device_uuid("another name"), {}},
        {kMediaServer, {kMediaServer}},
        {"urn:schemas-upnp-org:device:MediaServer:2", {}},
        {"urn:schemas-upnp-org:device:mediaserver:1", {}},
        {kContentDirectory, {kContentDirectory}},
        {kConnectionManager, {kConnectionManager}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(targets_for(c.target, kUuid), c.want);
    }
}

TEST(SsdpTargets, TheFiveTypesInTheirFixedOrder) {
    // Slot 1 holds only the prefix, since the UUID is passed in later; notification_types
    // completes that slot and leaves the other four unchanged.
    const std::array<std::string_view, 5> want = {"upnp:rootdevice", "uuid:", kMediaServer, kContentDirectory,
                                                  kConnectionManager};
    EXPECT_EQ(kNotificationTypes, want);
    const std::array<std::string, 5> types = notification_types(kUuid);
    EXPECT_EQ(types[1], "uuid:" + kUuid);
    for (std::size_t i : {0U, 2U, 3U, 4U}) EXPECT_EQ(types[i], kNotificationTypes[i]);
}

// A target that already is the device's UUID stands alone as the USN; the others follow it after
// "::".
TEST(SsdpTargets, UsnIsTheBareUuidOnlyForTheDeviceType) {
    EXPECT_EQ(usn_for("uuid:" + kUuid, kUuid), "uuid:" + kUuid);
    EXPECT_EQ(usn_for("upnp:rootdevice", kUuid), "uuid:" + kUuid + "::upnp:rootdevice");
    EXPECT_EQ(usn_for(kContentDirectory, kUuid), "uuid:" + kUuid + "::" + kContentDirectory);
}

TEST(SsdpDatagrams, ReplyAndAnnouncementTextsByteForByte) {
    EXPECT_EQ(kServerText.size(), 45u);
    const std::string location = location_for(ip(10, 0, 0, 5), 8200);
    EXPECT_EQ(location, "http://10.0.0.5:8200/description.xml");
    EXPECT_EQ(reply_datagram(location, "upnp:rootdevice", "uuid:" + kUuid + "::upnp:rootdevice"),
              "HTTP/1.1 200 OK\r\n"
              "CACHE-CONTROL: max-age=1800\r\n"
              "EXT:\r\n"
              "LOCATION: http://10.0.0.5:8200/description.xml\r\n"
              "SERVER: Larkspin/0.1 UPnP/1.0 LarkspinMediaServer/1.0\r\n"
              "ST: upnp:rootdevice\r\n"
              "USN: uuid:025d8e05-5f68-577f-af8f-13ae0f50655c::upnp:rootdevice\r\n"
              "\r\n");
    EXPECT_EQ(notify_datagram(location, "uuid:" + kUuid, "uuid:" + kUuid),
              "NOTIFY * HTTP/1.1\r\n"
              "HOST: 239.255.255.250:1900\r\n"
              "CACHE-CONTROL: max-age=1800\r\n"
              "LOCATION: http://10.0.0.5:8200/description.xml\r\n"
              "NT: uuid:025d8e05-5f68-577f-af8f-13ae0f50655c\r\n"
              "NTS: ssdp:alive\r\n"
              "SERVER: Larkspin/0.1 UPnP/1.0 LarkspinMediaServer/1.0\r\n"
              "USN: uuid:025d8e05-5f68-577f-af8f-13ae0f50655c\r\n"
              "\r\n");
}

TEST(SsdpSearchReplies, AnswersOnlyWellFormedSearchesWithAnSt) {
    const SsdpShared shared{kUuid, {{ip(10, 0, 0, 5), ip(255, 0, 0, 0)}}, 8200};
    struct Case {
        const char* what;
        std::string datagram;
        std::vector<std::string> want_st;
    };
    // Header names match in any case and bare line feeds are accepted, while the method must be
    // upper-case. The invalid UTF-8 sits in an unrelated header, yet the whole datagram is dropped
    // although its ST is good.
    const Case cases[] = {
        {"search all",
         search("ST: ssdp:all"),
         {"upnp:rootdevice", "uuid:" + kUuid, kMediaServer, kContentDirectory, kConnectionManager}},
        {"lower-case header name", search("st: upnp:rootdevice"), {"upnp:rootdevice"}},
        {"line feeds only", "M-SEARCH * HTTP/1.1\nST: upnp:rootdevice\n\n", {"upnp:rootdevice"}},
        {"no ST", search("MX: 1"), {}},
        {"lower-case method", "m-search * HTTP/1.1\r\nST: ssdp:all\r\n\r\n", {}},
        {"another device's announcement", "NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\nST: ssdp:all\r\n\r\n", {}},
        {"not UTF-8", "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\nX: \xff\xfe\r\n\r\n", {}},
        {"too short", "M-SEARC", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got_st;
        for (const std::string& reply : search_replies(c.datagram, ip(10, 1, 2, 3), shared)) {
            EXPECT_EQ(text::header_value(reply, "LOCATION"), "http://10.0.0.5:8200/description.xml");
            const auto st = text::header_value(reply, "ST");
            ASSERT_TRUE(st);
            EXPECT_EQ(text::header_value(reply, "USN"), usn_for(*st, kUuid));
            got_st.push_back(*st);
        }
        // A refused datagram gives an empty list rather than an error, so got_st stays empty.
        EXPECT_EQ(got_st, c.want_st);
    }
}

TEST(SsdpSearchReplies, ReplyInterfaceIsTheFirstWhoseNetmaskCoversTheSender) {
    const std::vector<InterfaceAddr> interfaces = {
        {ip(10, 0, 0, 5), ip(255, 0, 0, 0)},
        {ip(192, 168, 1, 7), ip(255, 255, 255, 0)},
        {ip(172, 16, 0, 1), 0},  // a zero netmask covers nobody
    };
    struct Case {
        std::optional<std::uint32_t> sender;
        std::uint32_t want;
    };
    const Case cases[] = {
        {ip(192, 168, 1, 20), ip(192, 168, 1, 7)}, {ip(10, 200, 0, 1), ip(10, 0, 0, 5)},
        {ip(172, 16, 0, 9), ip(10, 0, 0, 5)},      {ip(192, 168, 2, 20), ip(10, 0, 0, 5)},
        {std::nullopt, ip(10, 0, 0, 5)},  // an IPv6 sender
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender ? dotted_quad(*c.sender) : "IPv6");
        EXPECT_EQ(interface_for_sender(interfaces, c.sender).ip, c.want);
    }
}

TEST(SsdpSearchReplies, PublicSendersOutsideEveryListedSubnetGetNoReply) {
    const std::vector<InterfaceAddr> interfaces = {{ip(10, 0, 0, 5), ip(255, 0, 0, 0)},
                                                   {ip(203, 0, 113, 7), ip(255, 255, 255, 0)}};
    const SsdpShared shared{kUuid, interfaces, 8200};
    struct Case {
        const char* what;
        std::uint32_t sender;
        bool answered;
    };
    const Case cases[] = {
        {"private, off every subnet", ip(172, 16, 0, 9), true},
        {"private, on a listed subnet", ip(10, 1, 2, 3), true},
        {"link-local", ip(169, 254, 9, 9), true},
        {"shared address space", ip(100, 64, 1, 1), true},
        {"public, on a listed subnet", ip(203, 0, 113, 20), true},
        {"public, elsewhere", ip(198, 51, 100, 1), false},
        {"public, next to a listed subnet", ip(203, 0, 114, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answers_sender(interfaces, c.sender), c.answered);
        // An exact ST gives at most one reply, so the count shows directly whether search_replies
        // agrees with answers_sender.
        EXPECT_EQ(search_replies(search("ST: upnp:rootdevice"), c.sender, shared).size(), c.answered ? 1u : 0u);
    }
}

TEST(SsdpAnnouncements, FivePerInterfaceInTypeOrder) {
    const SsdpShared shared{kUuid, {{ip(10, 0, 0, 5), ip(255, 0, 0, 0)}}, 8200};
    // The announced interface is not the one in shared: LOCATION takes its address from this
    // argument, but the port from shared.
    const auto datagrams = alive_datagrams(shared, {ip(192, 168, 1, 7), ip(255, 255, 255, 0)});
    // Must hold before the loop, since a sixth datagram would index past the end of types.
    ASSERT_EQ(datagrams.size(), 5u);
    const auto types = notification_types(kUuid);
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        EXPECT_EQ(text::header_value(datagrams[i], "NT"), types[i]);
        EXPECT_EQ(text::header_value(datagrams[i], "LOCATION"), "http://192.168.1.7:8200/description.xml");
    }
}

}  // namespace
}  // namespace larkspin::dlna::ssdp

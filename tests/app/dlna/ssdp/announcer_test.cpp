/*
 * Exercises the SSDP announcer over real sockets, with a veth pair linking the server's network
 * namespace to a second one that plays the control point. SsdpStart tests run anywhere, and one of
 * them runs the SsdpInNamespace tests inside a fresh namespace; started directly, those skip
 * themselves. Each of them sets up its addresses, starts an announcer through start_named and
 * checks what PeerSocket receives on the far side. The expected identifiers are recomputed with
 * device_uuid from the server name, so name and uuid must stay tied together.
 */
#include "app/dlna/ssdp/announcer.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/dlna/device_uuid.hpp"
#include "app/dlna/ssdp/messages.hpp"
#include "core/text/header_value.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/ssdp_peer.hpp"
#include "support/veth_peer.hpp"

namespace larkspin::dlna::ssdp {
namespace {

using namespace std::chrono_literals;

InterfaceAddr addr(const char* ip, const char* mask) {
    // inet_pton writes network byte order, which is the form InterfaceAddr holds, so no conversion
    // follows.
    in_addr a{}, m{};
    ::inet_pton(AF_INET, ip, &a);
    ::inet_pton(AF_INET, mask, &m);
    return {a.s_addr, m.s_addr};
}

using test::PeerSocket;

std::string header(const std::string& datagram, const char* name) {
    // A missing header becomes a visible marker, so a comparison fails with readable text instead
    // of reading an empty optional.
    return text::header_value(datagram, name).value_or("<none>");
}

// The sockets of this namespace bound to the discovery port.
int sockets_on_discovery_port() {
    // This table covers the network namespace of the reading process, so sockets of the peer
    // namespace are not counted.
    const std::string table = test::read_text("/proc/net/udp");
    int count = 0;
    // The table prints ports as four upper-case hex digits, and 076C is 7*256 + 6*16 + 12 = 1900.
    // Searching again from at + 1 moves past the last match, so the loop ends.
    for (std::size_t at = table.find(":076C "); at != std::string::npos; at = table.find(":076C ", at + 1)) ++count;
    return count;
}

// Both the announcements of one interface and the replies to ssdp:all are expected in exactly this
// order. The second entry is a placeholder, since the real uuid depends on the server name.
const std::vector<std::string> kTypeOrderWithoutUuid = {
    "upnp:rootdevice", "<uuid>", "urn:schemas-upnp-org:device:MediaServer:1",
    "urn:schemas-upnp-org:service:ContentDirectory:1", "urn:schemas-upnp-org:service:ConnectionManager:1"};

std::vector<std::string> types_of(const std::vector<std::string>& datagrams, const char* name,
                                  const std::string& uuid) {
    std::vector<std::string> types;
    for (const std::string& d : datagrams) {
        const std::string value = header(d, name);
        // Only the uuid passed in is replaced by the placeholder. A datagram from a server with
        // another uuid keeps its own value and fails the comparison.
        types.push_back(value == "uuid:" + uuid ? "<uuid>" : value);
    }
    return types;
}

// The announcer of a server named `name`, as the server start makes it.
tl::expected<std::unique_ptr<Announcer>, std::string> start_named(boost::asio::io_context& io, const std::string& name,
                                                                  std::vector<InterfaceAddr> interfaces,
                                                                  std::uint16_t port,
                                                                  std::chrono::milliseconds interval = 450s) {
    // With the default interval of 450 seconds a second round of announcements does not fall
    // within a test; a test that needs more rounds passes a shorter interval.
    return start(io, AnnouncerConfig{name, device_uuid(name), std::move(interfaces), port, interval});
}

TEST(SsdpStart, AnEmptyInterfaceListFailsAtOnce) {
    boost::asio::io_context io;
    // The io_context is never run here, so the error has to come from the start call itself and
    // not from a later handler.
    const auto started = start_named(io, "Larkspin", {}, 8200);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "no IPv4 network interface");
}

// The 4 matches the number of SsdpInNamespace tests below, so it has to change when one is added
// or removed.
TEST(SsdpStart, OverAVethPairToASecondNamespace) { test::expect_passed_in_network_namespace("SsdpInNamespace.*", 4); }

TEST(SsdpInNamespace, SearchesAreAnsweredInOrderFromTheSendersInterface) {
    // The check comes before any setup, because the commands below would otherwise change the
    // addresses of the host.
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
    test::VethPeer peer("lan0", "10.9.0.1/24", "peer0", "10.9.0.2/24");
    // The one link gets a second subnet, so both server addresses are reachable over the same
    // wire. Which address a reply names then depends on the sender's subnet and not on the device
    // it came in by.
    ASSERT_EQ(std::system("ip addr add 10.9.1.1/24 dev lan0"), 0);
    ASSERT_EQ(
        test::run(
            {peer.in_peer_argv({"ip", "addr", "add", "10.9.1.2/24", "dev", "peer0"}), {}, "/dev/null", "/dev/null"})
            .status,
        0);
    // Declared before the announcer, so it is destroyed after it and the io_context outlives the
    // sockets that use it.
    runtime::Runtime rt(2, 1);
    const std::string uuid = device_uuid("Larkspin");
    auto tasks = start_named(rt.io_context(), "Larkspin",
                             {addr("10.9.0.1", "255.255.255.0"), addr("10.9.1.1", "255.255.255.0")}, 8200);
    ASSERT_TRUE(tasks.has_value()) << tasks.error();

    const auto first = PeerSocket::searcher(peer, "10.9.0.2");
    ASSERT_TRUE(first.ok());
    first.search("ST: ssdp:all");
    const auto all = first.replies_through("urn:schemas-upnp-org:service:ConnectionManager:1");
    EXPECT_EQ(types_of(all, "ST", uuid), kTypeOrderWithoutUuid);
    // A USN is the uuid followed by "::" and the type, except for the bare uuid entry, which has
    // no second part.
    const std::vector<std::string> want_usn = {"uuid:" + uuid + "::upnp:rootdevice", "uuid:" + uuid,
                                               "uuid:" + uuid + "::urn:schemas-upnp-org:device:MediaServer:1",
                                               "uuid:" + uuid + "::urn:schemas-upnp-org:service:ContentDirectory:1",
                                               "uuid:" + uuid + "::urn:schemas-upnp-org:service:ConnectionManager:1"};
    // Bounded by both lengths, so a short list of replies is reported by the comparison above and
    // is not read past its end.
    for (std::size_t i = 0; i < all.size() && i < want_usn.size(); ++i) {
        EXPECT_TRUE(all[i].starts_with("HTTP/1.1 200 OK\r\n")) << all[i];
        EXPECT_EQ(header(all[i], "USN"), want_usn[i]);
        EXPECT_EQ(header(all[i], "LOCATION"), "http://10.9.0.1:8200/description.xml");
    }

    // Searches that get no answer, each followed by one that does: the replies
    // come in the order of the searches, so the first reply shows that nothing
    // answered the search before it.
    const std::string oversized = PeerSocket::search_text("ST: ssdp:all\r\nX-PAD: " + std::string(2100, 'x'));
    // In order, the rows have a search target in the wrong case, an unsupported device version, no
    // target, a lower-case method, a NOTIFY instead of a search, a header with invalid UTF-8 (C3
    // must be followed by a byte from 80 to BF, and 28 is not) and a datagram of more than 2100
    // bytes.
    for (const std::string& unanswered :
         {PeerSocket::search_text("ST: SSDP:ALL"),
          PeerSocket::search_text("ST: urn:schemas-upnp-org:device:MediaServer:2"), PeerSocket::search_text("MX: 1"),
          std::string("m-search * HTTP/1.1\r\nST: ssdp:all\r\n\r\n"),
          std::string("NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\nST: ssdp:all\r\n\r\n"),
          PeerSocket::search_text("ST: ssdp:all\r\nX: \xc3\x28"), oversized}) {
        first.send_to_group(unanswered);
        // The lower-case "st" also shows that header names match in any case, unlike the search
        // target itself.
        first.search("st: upnp:rootdevice");
        const auto got = first.receive();
        ASSERT_TRUE(got) << unanswered.substr(0, 60);
        EXPECT_EQ(header(got->text, "ST"), "upnp:rootdevice") << unanswered.substr(0, 60);
    }
    first.search("ST: uuid:" + uuid);
    const auto own = first.receive();
    ASSERT_TRUE(own);
    EXPECT_EQ(header(own->text, "USN"), "uuid:" + uuid);

    const auto second = PeerSocket::searcher(peer, "10.9.1.2");
    ASSERT_TRUE(second.ok());
    second.search("ST: upnp:rootdevice");
    const auto via_second = second.receive();
    ASSERT_TRUE(via_second);
    EXPECT_EQ(header(via_second->text, "LOCATION"), "http://10.9.1.1:8200/description.xml");
}

TEST(SsdpInNamespace, EveryCycleAnnouncesFivePerInterface) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
    test::VethPeer peer("lan1", "10.9.0.1/24", "peer1", "10.9.0.2/24");
    ASSERT_EQ(std::system("ip addr add 10.9.1.1/24 dev lan1"), 0);
    // The listener joins the group before the server starts; otherwise the first announcements
    // could be missed and the counting below would be out of step.
    const auto member = PeerSocket::group_member(peer, "10.9.0.2");
    ASSERT_TRUE(member.ok());
    runtime::Runtime rt(2, 1);
    const std::string uuid = device_uuid("Larkspin");
    auto tasks = start_named(rt.io_context(), "Larkspin",
                             {addr("10.9.0.1", "255.255.255.0"), addr("10.9.1.1", "255.255.255.0")}, 8200, 100ms);
    ASSERT_TRUE(tasks.has_value()) << tasks.error();

    // Two rounds over two interfaces with five datagrams each make 20 receives. The order is
    // strict: all five of the first configured address, then all five of the second.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        for (const char* location : {"http://10.9.0.1:8200/description.xml", "http://10.9.1.1:8200/description.xml"}) {
            std::vector<std::string> datagrams;
            for (int i = 0; i < 5; ++i) {
                const auto got = member.receive();
                // A missing datagram ends the test, since each later one would be compared with
                // the wrong position.
                ASSERT_TRUE(got) << "datagram " << i << " for " << location;
                EXPECT_EQ(got->ttl, 4);
                EXPECT_TRUE(got->text.starts_with("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n")) << got->text;
                EXPECT_EQ(header(got->text, "NTS"), "ssdp:alive");
                EXPECT_EQ(header(got->text, "LOCATION"), location);
                EXPECT_EQ(header(got->text, "USN"), usn_for(header(got->text, "NT"), uuid));
                datagrams.push_back(got->text);
            }
            EXPECT_EQ(types_of(datagrams, "NT", uuid), kTypeOrderWithoutUuid);
        }
    }
}

TEST(SsdpInNamespace, AnAbortedServerSendsNothingMoreAndARestartAnswersAlone) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
    test::VethPeer peer("lan2", "10.9.0.1/24", "peer2", "10.9.0.2/24");
    const auto member = PeerSocket::group_member(peer, "10.9.0.2");
    const auto searcher = PeerSocket::searcher(peer, "10.9.0.2");
    ASSERT_TRUE(member.ok() && searcher.ok());
    runtime::Runtime rt(2, 1);
    const std::vector<InterfaceAddr> lan = {addr("10.9.0.1", "255.255.255.0")};

    auto old_server = start_named(rt.io_context(), "Old name", lan, 8200);
    ASSERT_TRUE(old_server.has_value()) << old_server.error();
    // One interface sends five announcements per round, so this empties the listener's queue.
    // Whatever arrives next was sent after the old server's first round.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(member.receive()) << i;
    // This is the reset of the unique_ptr inside the expected value, so it destroys the announcer.
    // The next line checks without waiting, which requires the socket to be closed by the time the
    // destructor returns.
    old_server->reset();
    EXPECT_EQ(sockets_on_discovery_port(), 0);

    // A different name and port give the new server its own uuid and LOCATION, so its datagrams
    // can be told from those of the old one.
    auto new_server = start_named(rt.io_context(), "New name", lan, 8201);
    ASSERT_TRUE(new_server.has_value()) << new_server.error();
    // No departure announcement came between the old server's last and the new one's first.
    const auto next = member.receive();
    ASSERT_TRUE(next);
    EXPECT_EQ(header(next->text, "NTS"), "ssdp:alive");
    EXPECT_EQ(header(next->text, "USN"), "uuid:" + device_uuid("New name") + "::upnp:rootdevice");

    const std::string last_type = "urn:schemas-upnp-org:service:ConnectionManager:1";
    searcher.search("ST: ssdp:all");
    searcher.search("ST: " + last_type);
    const auto replies = searcher.replies_through(last_type);
    const auto after_all = searcher.replies_through(last_type);
    // The ssdp:all search gives five replies ending with last_type, and the second search gives
    // one, so 5 + 1 = 6. An answer from the old server would change the count or fail the USN
    // check below.
    ASSERT_EQ(replies.size() + after_all.size(), 6u);
    for (const auto* list : {&replies, &after_all}) {
        for (const std::string& reply : *list) {
            EXPECT_TRUE(header(reply, "USN").starts_with("uuid:" + device_uuid("New name"))) << reply;
            EXPECT_EQ(header(reply, "LOCATION"), "http://10.9.0.1:8201/description.xml");
        }
    }
}

TEST(SsdpInNamespace, NoGroupJoinFailsTheStart) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
    // Loopback starts out down in a new network namespace.
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    boost::asio::io_context io;
    // Not an address of this namespace: the group cannot be joined on it.
    const auto started = start_named(io, "Larkspin", {addr("10.77.0.1", "255.255.255.0")}, 8200);
    ASSERT_FALSE(started.has_value());
    // This is the system's text for ENODEV, which the group join returns when no interface has the
    // given address.
    EXPECT_EQ(started.error(), "No such device");
    // A failed start must not leave its bound socket behind.
    EXPECT_EQ(sockets_on_discovery_port(), 0);
}

}  // namespace
}  // namespace larkspin::dlna::ssdp

// The media server's discovery with the real program, seen from a second network
// namespace across a veth pair as a renderer on the LAN sees it: nmap's UPnP
// discovery script, a scripted search and the first round of announcements.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/text/header_value.hpp"
#include "support/json_value.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/ssdp_peer.hpp"
#include "support/temp_dir.hpp"
#include "support/veth_peer.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

std::string header(const std::string& datagram, const char* name) {
    return text::header_value(datagram, name).value_or("<none>");
}

TEST(DlnaDiscoveryProcess, RenderersOnTheLanFindTheServer) {
    test::expect_passed_in_network_namespace("DlnaDiscoveryInNamespace.*", 1, test::NamespaceSysfs::Own);
}

TEST(DlnaDiscoveryInNamespace, NmapAndAScriptedSearchFindTheServer) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
    test::VethPeer peer("lan0", "10.9.0.1/24", "peer0", "10.9.0.2/24");
    const auto member = test::PeerSocket::group_member(peer, "10.9.0.2");
    const auto searcher = test::PeerSocket::searcher(peer, "10.9.0.2");
    ASSERT_TRUE(member.ok() && searcher.ok());

    test::TempDir dir;
    test::Program program(test::clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty());
    wire::Value status;
    // The first profile is made while the program starts; the server needs it.
    ASSERT_TRUE(test::wait_until(
        [&] {
            const auto answer =
                test::call(dir.path(), "dlna_set_config",
                           R"({"cfg":{"enabled":true,"server_name":"Larkspin Test","port":0}})", program.env());
            if (answer.status != 0) return false;
            status = test::parse_json(answer.out);
            return true;
        },
        30s));
    ASSERT_EQ(status["running"], true) << status;
    ASSERT_EQ(status["last_error"], nullptr) << status;
    const std::string* bound_url = status["bound_url"].if_string();
    ASSERT_NE(bound_url, nullptr) << status;
    ASSERT_TRUE(bound_url->starts_with("http://10.9.0.1:")) << *bound_url;
    const std::string location = *bound_url + "/description.xml";

    // The first round of announcements went out with the start.
    for (int i = 0; i < 5; ++i) {
        const auto notify = member.receive();
        ASSERT_TRUE(notify) << i;
        EXPECT_EQ(header(notify->text, "LOCATION"), location);
        EXPECT_EQ(header(notify->text, "NTS"), "ssdp:alive");
    }

    searcher.search("ST: ssdp:all");
    const auto all = searcher.replies_through("urn:schemas-upnp-org:service:ConnectionManager:1");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(header(all[0], "ST"), "upnp:rootdevice");
    EXPECT_EQ(header(all[2], "ST"), "urn:schemas-upnp-org:device:MediaServer:1");
    EXPECT_EQ(header(all[0], "LOCATION"), location);
    // Nothing answers the capitals, so the next reply is the root device's.
    searcher.search("ST: SSDP:ALL");
    searcher.search("ST: upnp:rootdevice");
    const auto next = searcher.receive();
    ASSERT_TRUE(next);
    EXPECT_EQ(header(next->text, "ST"), "upnp:rootdevice");

    const auto nmap = test::run({peer.in_peer_argv({"nmap", "-e", "peer0", "--script", "broadcast-upnp-info"}),
                                 program.env(), dir.path() / "nmap.out", dir.path() / "nmap.err"},
                                60s);
    ASSERT_EQ(nmap.status, 0) << nmap.err;
    EXPECT_NE(nmap.out.find("Name: Larkspin Test"), std::string::npos) << nmap.out;
    EXPECT_NE(nmap.out.find("Location: " + location), std::string::npos) << nmap.out;
    EXPECT_NE(nmap.out.find("Server: Larkspin/0.1 UPnP/1.0 LarkspinMediaServer/1.0"), std::string::npos) << nmap.out;
}

}  // namespace
}  // namespace larkspin

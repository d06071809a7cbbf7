// The podcast fetch's own public-address rule, host by host: the addresses a
// public feed may never lead to, and the hosts the rule calls public although
// the program's shared public-address test refuses them.
#include <gtest/gtest.h>

#include <string>

#include "core/podcast/feed/feed_link.hpp"
#include "core/text/public_url.hpp"

namespace larkspin::podcast_link {
namespace {

TEST(PodcastPublicAddress, OneTableOfHosts) {
    struct Case {
        std::string address;
        bool is_public;
    };
    const Case cases[] = {
        // Names: a dot and no local suffix.
        {"https://pod.example.com/feed.xml", true},
        {"https://Pod.Example.COM./feed.xml", true},
        {"http://localhost/feed.xml", false},
        {"http://media/feed.xml", false},
        {"http://nas.local/feed.xml", false},
        {"http://Media.Home.Arpa./feed.xml", false},
        {"http://box.lan/feed.xml", false},
        {"http://intranet.corp/feed.xml", false},
        {"http://a.localhost/feed.xml", false},
        // IPv4, in every spelling a URL reader takes.
        {"http://10.0.0.5/feed.xml", false},
        {"http://127.1/feed.xml", false},
        {"http://0x7f000001/feed.xml", false},
        {"http://2130706433/feed.xml", false},
        {"http://169.254.1.1/feed.xml", false},
        {"http://172.16.0.1/feed.xml", false},
        {"http://172.32.0.1/feed.xml", true},
        {"http://192.168.1.10/feed.xml", false},
        {"http://100.64.0.1/feed.xml", false},
        {"http://100.128.0.1/feed.xml", true},
        {"http://255.255.255.255/feed.xml", false},
        {"http://224.0.0.1/feed.xml", true},
        {"http://8.8.8.8/feed.xml", true},
        // IPv6: only the mapped form is judged as IPv4.
        {"http://[::1]/feed.xml", false},
        {"http://[::]/feed.xml", false},
        {"http://[::ffff:127.0.0.1]/feed.xml", false},
        {"http://[::ffff:8.8.8.8]/feed.xml", true},
        {"http://[fd12::5]/feed.xml", false},
        {"http://[fe80::1]/feed.xml", false},
        {"http://[2001:db8::1]/feed.xml", true},
        // Not an http address with a host.
        {"ftp://pod.example.com/feed.xml", false},
        {"pod.example.com/feed.xml", false},
        {"", false},
        // Controls and spaces around the text are dropped, as URL readers drop them.
        {" \thttps://pod.example.com/feed.xml\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_public_http_url(c.address), c.is_public) << c.address;
}

TEST(PodcastPublicAddress, HostsTheSharedTestRefusesArePublicForAFeed) {
    // The shared test reads IPv4-compatible IPv6 as IPv4 and refuses names with
    // characters outside letters, digits, "-", "_" and "."; a feed on such a host
    // is public, so its fetch may not be led to a private address.
    for (const char* address : {"http://[::10.0.0.1]/feed.xml", "http://pod~cast.example.com/feed.xml",
                                "https://b\xc3\xbc" "cher.example/feed.xml"}) {
        EXPECT_TRUE(is_public_http_url(address)) << address;
        EXPECT_FALSE(text::is_public_http_url(address)) << address;
    }
}

}  // namespace
}  // namespace larkspin::podcast_link

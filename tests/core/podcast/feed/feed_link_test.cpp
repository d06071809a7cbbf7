// The podcast fetch's own public-address rule, host by host: the addresses a
// public feed may never lead to, and the hosts it calls public.
#include <gtest/gtest.h>

#include <string>

#include "core/podcast/feed/feed_link.hpp"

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
        // Public although the program's shared address test refuses them: an
        // IPv4-compatible IPv6 address, a name with characters beyond letters,
        // digits, "-", "_" and ".", a name outside ASCII.
        {"http://[::10.0.0.1]/feed.xml", true},
        {"http://pod~cast.example.com/feed.xml", true},
        {"https://b\xc3\xbc" "cher.example/feed.xml", true},
        // Not an http address with a host.
        {"ftp://pod.example.com/feed.xml", false},
        {"pod.example.com/feed.xml", false},
        {"", false},
        // Controls and spaces around the text are dropped, as URL readers drop them.
        {" \thttps://pod.example.com/feed.xml\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_public_http_url(c.address), c.is_public) << c.address;
}

}  // namespace
}  // namespace larkspin::podcast_link

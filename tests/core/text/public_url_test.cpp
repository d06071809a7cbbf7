/*
 * Checks which stream addresses count as public web addresses. The decision is made from the text
 * of the URL: it must parse, use http or https, and name a host that is neither a local address
 * nor a local name. One table covers the accepted forms first, then IPv4, its other spellings,
 * IPv6, local names and malformed addresses.
 */
#include "core/text/public_url.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

// The host is judged after it has been brought to its plain form, so case, a trailing dot, percent
// escapes, a port or user information do not change the answer. %31%39%32 is 192, for example, and
// LOCALHOST. is still localhost.
TEST(PublicUrl, HttpUrlsWithPublicHostsOnly) {
    struct Case {
        const char* url;
        bool is_public;
    };
    const Case cases[] = {
        {"https://radio.example.com/stream", true},
        {"HTTP://Radio.Example.COM:8000/live?x=1", true},
        {"http://93.184.216.34/", true},
        {"http://user:pw@stream.example.org:80/", true},
        {"  https://radio.example.com/  ", true},  // surrounding blanks are dropped
        {"http://radio.example.com./", true},       // trailing dot of a fully qualified name
        {"http://[2001:db8::1]:8000/", true},
        {"http://[::ffff:8.8.8.8]/", true},
        // Private, loopback, link-local, shared and unspecified IPv4.
        {"http://10.1.2.3/", false},
        {"http://172.16.0.1/", false},
        {"http://172.31.255.255/", false},
        {"http://172.32.0.1/", true},
        {"http://192.168.1.10/stream", false},
        {"http://127.0.0.1:8000/", false},
        {"http://169.254.10.20/", false},
        {"http://100.64.0.1/", false},
        {"http://0.0.0.0/", false},
        {"http://255.255.255.255/", false},
        // Other spellings of a local IPv4 address.
        {"http://127.1/", false},
        {"http://0x7f000001/", false},
        {"http://2130706433/", false},
        {"http://0300.0250.1.1/", false},  // octal 192.168.1.1
        {"http://192.168.1.1./", false},
        {"http://%31%39%32.168.1.1/", false},
        {"http://1.2.3.4.5/", false},  // not an address, and no name either
        // IPv6.
        {"http://[::1]/", false},
        {"http://[::]/", false},
        {"http://[fd12:3456::1]/", false},
        {"http://[fe80::1]/", false},
        {"http://[::ffff:192.168.1.1]/", false},
        {"http://[fe80::1%25eth0]/", false},
        // Local names.
        {"http://localhost/", false},
        {"http://LOCALHOST./", false},
        {"http://app.localhost/", false},
        {"http://x.local/", false},
        {"http://x.local./", false},
        {"http://nas.lan/", false},
        {"http://router.home/", false},
        {"http://printer.home.arpa/", false},
        {"http://svc.internal/", false},
        {"http://wiki.intranet/", false},
        {"http://box.localdomain/", false},
        {"http://mail.corp/", false},
        {"http://myserver/", false},  // a single label
        // Not an http(s) address, or not one that parses cleanly.
        {"ftp://radio.example.com/", false},
        {"radio.example.com/stream", false},
        {"http:radio.example.com", false},
        {"http://", false},
        {"http://exa mple.com/", false},
        {"http://evil.example.com\\@192.168.1.1/", false},
        {"http://192.168.1.1#@radio.example.com/", false},
        {"http://radio.example.com:99999/", false},
        {"http://b\xc3\xbc" "cher.example/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text::is_public_http_url(c.url), c.is_public) << c.url;
}

}  // namespace
}  // namespace larkspin

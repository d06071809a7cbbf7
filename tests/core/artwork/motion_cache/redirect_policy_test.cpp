#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/artwork/motion_cache/redirect_policy.hpp"

namespace larkspin::motion_cache {
namespace {

std::vector<std::string> chain(std::size_t n) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back("https://cdn.example.com/hop/" + std::to_string(i));
    return v;
}

TEST(SafeRedirect, TenRedirectsAreFollowedTheEleventhStops) {
    // The chain holds the first request plus every redirect before this one, so the
    // tenth redirect sees 10 visited addresses and the eleventh 11.
    const auto ten = chain(10);
    EXPECT_TRUE(safe_redirect({ten, "https://cdn.example.com/final"}).has_value());
    const auto eleven = chain(11);
    const auto stop = safe_redirect({eleven, "https://cdn.example.com/final"});
    ASSERT_FALSE(stop.has_value());
    EXPECT_EQ(redirect_stop_text(stop.error()), "too many redirects");
}

TEST(SafeRedirect, UnsafeTargetStopsWithItsText) {
    const auto one = chain(1);
    const auto stop = safe_redirect({one, "http://cdn.example.com/a.mp4"});
    ASSERT_FALSE(stop.has_value());
    EXPECT_EQ(redirect_stop_text(stop.error()), "unsafe redirect target");
}

TEST(IsSafeTarget, RefusedAddresses) {
    for (const char* url : {
             "http://cdn.example.com/a.mp4",   // plain http, any host
             "ftp://cdn.example.com/a.mp4",
             "https://localhost/a",
             "https://LOCALHOST./a",
             "https://video.localhost/a",
             "https://video.localhost./a",
             "https://192.168.1.10/a",
             "https://172.20.0.1/a",
             "https://100.100.100.100/a",
             "https://[::1]/a",
             "https://[::]/a",
             "https://[::ffff:10.0.0.1]/a",
             "https://[fd12:3456::1]/a",
             "https://[fe80::1]/a",
             "https://0.0.0.0/a",
             "https://255.255.255.255/a",
             "https://10.1.2.3:8443/a",
             "https://127.0.0.1/a",
             "https://169.254.169.254/latest",
             "https://user@127.0.0.1/a",
             // Other spellings of local addresses that URL parsers read as IPv4.
             "https://127.1/a",
             "https://2130706433/a",
             "https://0x7f000001/a",
             "https://0177.0.0.1/a",
             "https://127.0.0.1./a",
             "https://%31%32%37.0.0.1/a",
             // Malformed or ambiguous addresses are not judged.
             "https:///a",
             "https://",
             "https:cdn.example.com/a",
             "https://cdn.example.com\\@127.0.0.1/a",
             "https://a@b@cdn.example.com/",
             "https://cdn.example.com:99999/",
             "https://cdn.example.com:80x/",
             "https://[::1/a",
             "https://cdn.exa mple.com/",
             " https://cdn.example.com/",
             "https://b\xc3\xbc" "cher.example/",  // internationalised names are not mapped, so refused
             "https://\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83" "alhost/",  // full-width "loc"
             "https://1.2.3.256/",
             "not a url",
         }) {
        EXPECT_FALSE(is_safe_target(url)) << url;
    }
}

TEST(IsSafeTarget, AcceptedAddresses) {
    for (const char* url : {
             "https://cdn.example.com/a.mp4?sig=1#t",
             "HTTPS://CDN.Example.COM/a",
             "https://cdn.example.com./a",
             "https://172.32.0.1/a",
             "https://172.15.255.255/a",
             "https://100.128.0.1/a",
             "https://100.63.0.1/a",
             "https://8.8.8.8:443/a",
             "https://[2001:db8::1]/a",
             "https://[2001:db8::1]:8443/a",
             "https://[::ffff:8.8.8.8]/a",
             "https://user:pw@cdn.example.com/a",
             "https://localhost.example.com/a",
             "https://mylocalhost/a",
             "https://cdn_1.example.com",
         }) {
        EXPECT_TRUE(is_safe_target(url)) << url;
    }
}

}  // namespace
}  // namespace larkspin::motion_cache

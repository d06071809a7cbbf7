// The two address tests and the redirect policies, as pure decisions on text.
#include "core/http/redirect_policies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::http {
namespace {

struct AddressCase {
    const char* url;
    bool is_public;        // is_public_url
    bool is_public_https;  // is_public_https_url
};

// Each row: the address, then what both tests answer.
const AddressCase kAddresses[] = {
    // Public names.
    {"https://cdn.example.com/a.jpg?sig=1", true, true},
    {"http://cdn.example.com/a.jpg", true, false},
    {"HTTPS://CDN.Example.COM./a", true, true},
    {"https://localhost.example.com/a", true, true},
    {"https://user:pw@cdn.example.com/a", true, true},
    {"https://cdn.example.com:8443/a", true, true},
    // Single labels: a printer's name passes only the https test.
    {"https://printer/a", false, true},
    {"http://printer/a", false, false},
    {"https://mylocalhost/a", false, true},
    // Local names.
    {"https://localhost/a", false, false},
    {"https://LOCALHOST./a", false, false},
    {"https://video.localhost/a", false, false},
    {"https://.localhost/a", false, false},
    {"https://nas.local/a", false, true},
    {"https://router.lan/a", false, true},
    {"https://box.home/a", false, true},
    {"https://box.home.arpa/a", false, true},
    {"https://svc.internal/a", false, true},
    {"https://wiki.intranet/a", false, true},
    {"https://pc.localdomain/a", false, true},
    {"https://mail.corp/a", false, true},
    // IPv4 literals.
    {"https://8.8.8.8/a", true, true},
    {"https://172.32.0.1/a", true, true},
    {"https://172.15.255.255/a", true, true},
    {"https://100.128.0.1/a", true, true},
    {"https://100.63.0.1/a", true, true},
    {"https://224.0.0.1/a", true, true},  // other reserved ranges pass
    {"https://0.0.0.0/a", false, false},
    {"https://255.255.255.255/a", false, false},
    {"https://0.1.2.3/a", false, false},
    {"https://10.1.2.3:8443/a", false, false},
    {"https://127.0.0.1/a", false, false},
    {"https://169.254.169.254/latest", false, false},
    {"https://172.16.0.1/a", false, false},
    {"https://172.31.255.255/a", false, false},
    {"https://192.168.1.20/a", false, false},
    {"https://100.64.0.1/a", false, false},
    {"https://100.127.255.255/a", false, false},
    // Other spellings of local IPv4 addresses.
    {"http://0x7f.1/a", false, false},
    {"https://2130706433/a", false, false},
    {"https://0177.0.0.1/a", false, false},
    {"https://127.1/a", false, false},
    {"https://%31%32%37.0.0.1/a", false, false},
    // IPv6 literals.
    {"https://[2001:db8::1]:8443/a", true, true},
    {"https://[::ffff:8.8.8.8]/a", true, true},
    {"https://[::1]/a", false, false},
    {"https://[::]/a", false, false},
    {"http://[::ffff:10.0.0.1]/a", false, false},
    {"https://[fd00::1]/a", false, false},
    {"https://[fc00::1]/a", false, false},
    {"https://[fe80::1]/a", false, false},
    // Other schemes and texts that do not read cleanly.
    {"ftp://cdn.example.com/a", false, false},
    {"file:///etc/passwd", false, false},
    {"https:///a", false, false},
    {"https://cdn.example.com\\@127.0.0.1/a", false, false},
    {"https://a@b@cdn.example.com/", false, false},
    {"https://cdn.example.com:99999/", false, false},
    {"https://1.2.3.256/", false, false},
    {"not a url", false, false},
};

TEST(PublicAddressTests, TableOfAddresses) {
    for (const auto& c : kAddresses) {
        EXPECT_EQ(is_public_url(c.url), c.is_public) << c.url;
        EXPECT_EQ(is_public_https_url(c.url), c.is_public_https) << c.url;
    }
}

// Gives n distinct addresses on one https host; chain_of(2) holds .../hop/0 and .../hop/1, and n =
// 0 gives an empty chain.
std::vector<std::string> chain_of(std::size_t n, const std::string& base = "https://a.example.com/hop/") {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(base + std::to_string(i));
    return v;
}

// Takes a plain function pointer, so it serves policies whose only argument is the attempt. Those
// needing a flag, a predicate or domain names are called directly with a chain of their own.
RedirectVerdict at(std::size_t n, const char* next, RedirectVerdict (*policy)(const RedirectAttempt&)) {
    // A named local keeps the chain alive for the whole policy call.
    const auto chain = chain_of(n);
    return policy(RedirectAttempt{next, chain});
}

// Each policy is tried at its limit and one past it: archive follows with 5 addresses in the chain
// and gives TooManyRedirects with 6.
TEST(RedirectPolicies, ChainLengthsComeBeforeTheTarget) {
    using V = RedirectVerdict;
    // The predicate accepts every address, which leaves the chain length as the only thing that
    // can stop this policy.
    const auto deezer_any = [](const RedirectAttempt& a) {
        return deezer_link_redirect(a, [](std::string_view) { return true; });
    };
    const auto radio_guarded = [](const RedirectAttempt& a) { return radio_probe_redirect(a, true); };
    // With example.com as an allowed domain, the shared target on a.example.com counts as a
    // subdomain and passes the target check.
    const auto archive = [](const RedirectAttempt& a) { return archive_redirect(a, "example.com", "archive.test"); };
    struct Case {
        const char* name;
        // std::function lets one table hold both plain functions and lambdas, which each have a
        // type of their own.
        std::function<RedirectVerdict(const RedirectAttempt&)> policy;
        std::size_t last_followed;  // the longest chain that still follows
    };
    const Case cases[] = {
        {"plug-in", plugin_download_redirect, 10}, {"deezer link", deezer_any, 4},
        {"radio", radio_guarded, 9},               {"deezer download", deezer_download_redirect, 4},
        {"same origin", same_origin_redirect, 10}, {"archive", archive, 5},
    };
    for (const auto& c : cases) {
        const auto longest = chain_of(c.last_followed);
        const auto over = chain_of(c.last_followed + 1);
        // This one target has to satisfy all the policies at once: it is public, uses https,
        // shares the chain's origin and lies under example.com. Changing it or the default base in
        // chain_of can turn a Follow into a refusal that has nothing to do with length.
        EXPECT_EQ(c.policy({"https://a.example.com/next", longest}), V::Follow) << c.name;
        // Even a target the policy would refuse is not looked at once the chain is too long.
        EXPECT_EQ(c.policy({"http://127.0.0.1/", over}), V::TooManyRedirects) << c.name;
    }
    EXPECT_EQ(verdict_text(V::TooManyRedirects), "too many redirects");
    EXPECT_EQ(verdict_text(V::UnsafeTarget), "unsafe redirect target");
}

// The chains here hold one address, well under the limits, so the target alone decides. A refusal
// is not the same verdict everywhere: the plug-in policy answers UnsafeTarget, the others Stop.
TEST(RedirectPolicies, TargetsTheyRefuse) {
    using V = RedirectVerdict;
    EXPECT_EQ(at(1, "http://cdn.example.com/plugin.wasm", plugin_download_redirect), V::UnsafeTarget);
    EXPECT_EQ(at(1, "https://192.168.0.4/plugin.wasm", plugin_download_redirect), V::UnsafeTarget);
    EXPECT_EQ(at(1, "http://127.0.0.1/cover.jpg", deezer_download_redirect), V::Stop);
    EXPECT_EQ(at(1, "https://cdn.example.com/cover.jpg", deezer_download_redirect), V::Follow);

    const auto chain = chain_of(1);
    EXPECT_EQ(radio_probe_redirect({"http://10.0.0.5/stream", chain}, true), V::Stop);
    EXPECT_EQ(radio_probe_redirect({"http://10.0.0.5/stream", chain}, false), V::Follow);
    EXPECT_EQ(radio_probe_redirect({"rtsp://radio.example.com/", chain}, false), V::Stop);

    const auto deezer = [](std::string_view url) { return url.starts_with("https://www.deezer.com/"); };
    EXPECT_EQ(deezer_link_redirect({"https://www.deezer.com/en/playlist/1", chain}, deezer), V::Follow);
    EXPECT_EQ(deezer_link_redirect({"https://elsewhere.example.com/", chain}, deezer), V::Stop);
}

TEST(RedirectPolicies, SameOriginMeansSchemeHostAndPort) {
    using V = RedirectVerdict;
    // The two earlier addresses differ in path and query, and the targets use yet another path, so
    // only the origin can decide the verdict.
    const std::vector<std::string> chain{"https://api.example.com/a?x=1", "https://api.example.com/b"};
    struct Case {
        const char* next;
        RedirectVerdict verdict;
    };
    // Origins are compared after normalising: API.example.com:443 equals api.example.com, because
    // host case is ignored and 443 is the default https port. Port 8443 on the same host is
    // another origin.
    const Case cases[] = {
        {"https://api.example.com/c", V::Follow},
        {"https://API.example.com:443/c", V::Follow},
        {"http://api.example.com/c", V::Stop},  // https to http
        {"https://api.example.com:8443/c", V::Stop},
        {"https://cdn.example.com/c", V::Stop},
        {"mailto:x@example.com", V::Stop},
    };
    for (const auto& c : cases) EXPECT_EQ(same_origin_redirect({c.next, chain}), c.verdict) << c.next;
}

TEST(RedirectPolicies, ArchiveDomainsAndTheirSubdomainsOverHttps) {
    using V = RedirectVerdict;
    const auto chain = chain_of(1);
    struct Case {
        const char* next;
        RedirectVerdict verdict;
    };
    const Case cases[] = {
        {"https://coverartarchive.org/release/x/front", V::Follow},
        {"https://img.CoverArtArchive.org/x", V::Follow},
        {"https://archive.org/download/x", V::Follow},
        {"https://ia800.us.archive.org/x", V::Follow},
        {"http://ia800.us.archive.org/x", V::Stop},
        {"https://xcoverartarchive.org/x", V::Stop},
        {"https://notarchive.org/x", V::Stop},
        {"https://coverartarchive.org.evil.example/x", V::Stop},
        {"https://93.184.216.34/x", V::Stop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archive_redirect({c.next, chain}, "coverartarchive.org", "archive.org"), c.verdict) << c.next;
}

}  // namespace
}  // namespace larkspin::http

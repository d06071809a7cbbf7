// Which addresses a plug-in's allowlist grants, and why a pattern is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/plugins/host/allowlist.hpp"

namespace larkspin::plugins::host {
namespace {

// Compiles the patterns and returns the address as it would be sent, or nothing when it is
// refused. A list that does not compile is reported as a failure here, since the empty result
// alone would look like a correct refusal.
std::optional<std::string> check(const std::vector<std::string>& patterns, std::string_view url) {
    auto compiled = compile_allowlist(patterns);
    EXPECT_TRUE(compiled) << (compiled ? "" : compiled.error().display());
    if (!compiled) return std::nullopt;
    return allowed_url(*compiled, url);
}

// Each row pairs a pattern list with one address. Several refusals concern spelling rather than
// target: an explicit :443, a short IPv4 form or an empty user part is turned down because the
// address would be read differently from how it is written.
TEST(Allowlist, GrantsOnlyWhatThePatternsSay) {
    struct Case {
        std::vector<std::string> patterns;
        const char* url;
        bool allowed;
    };
    // A single "*" covers one path segment, so items matches but items/2 does not; "**" crosses
    // segments.
    const std::vector<std::string> api = {"https://example.com/api/*"};
    const std::vector<std::string> sub = {"https://*.example.com/**"};
    const std::vector<std::string> any = {"https://*/**"};
    // A pattern without a path means "/" alone: a query may follow, but /a is refused.
    const std::vector<std::string> root = {"https://example.com"};
    const Case cases[] = {
        {api, "https://example.com/api/items?x=1", true},
        {api, "https://example.com/api/items/2", false},  // "*" stays within one segment
        {api, "http://example.com/api/items", false},
        {api, "https://example.com:8443/api/items", false},
        {api, "https://example.com:443/api/items", false},  // the reader would drop the default port
        {api, "https://Example.COM/api/items", true},
        {api, "https://example.com/api/..", false},  // resolved before matching: "/"
        {api, "https://example.com/api/%2E%2e", false},
        {{"https://example.com/api/**"}, "https://example.com/api/../admin", false},
        {{"https://example.com/api/**"}, "https://example.com/api/a/b/c", true},
        {{"https://example.com/api/**"}, "https://example.com/api\\..\\admin", false},
        {sub, "https://a.b.example.com/x/y", true},
        {sub, "https://example.com/x", false},  // the wildcard never matches the domain itself
        {sub, "https://user@a.example.com/x", false},
        {sub, "https://@a.example.com/x", false},
        {sub, "https://a.notexample.com/x", false},
        {any, "https://127.0.0.1/x", false},
        {any, "https://[::1]/x", false},
        {any, "https://music.example.org/x", true},
        {{"http://127.0.0.1:8080/**"}, "http://127.0.0.1:8080/ping", true},
        {{"http://127.0.0.1/**"}, "http://127.1/ping", false},  // a short form the reader rewrites
        {{"https://example.com:443/*"}, "https://example.com/x", true},
        {{"https://bücher.example/*"}, "https://xn--bcher-kva.example/x", true},
        {{"https://bücher.example/*"}, "https://bücher.example/x", false},
        {root, "https://example.com", true},
        {root, "https://example.com/", true},
        {root, "https://example.com/?q=1", true},
        {root, "https://example.com/a", false},
        {{}, "https://example.com/", false},
    };
    for (const auto& c : cases) {
        // Looks only at whether an address is granted; the exact text sent is checked in the next
        // test. EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(check(c.patterns, c.url).has_value(), c.allowed) << c.url;
    }
}

TEST(Allowlist, SendsTheAddressAsResolved) {
    // The path /api/x/../y shrinks to /api/y before it meets the one-segment wildcard; unresolved
    // it would have too many segments. The query is kept and the fragment dropped.
    EXPECT_EQ(check({"https://example.com/api/*"}, "https://example.com/api/x/../y?q=1#frag"),
              "https://example.com/api/y?q=1");
    // Scheme and host are lowercased in the result.
    EXPECT_EQ(check({"https://*.example.com/**"}, "HTTPS://A.Example.com/x"), "https://a.example.com/x");
}

TEST(Allowlist, RefusesMalformedPatternsWithTheirReason) {
    struct Case {
        const char* pattern;
        const char* display;
    };
    // The whole message is compared: the pattern in quotes, then the reason. An empty port leaves
    // nothing after "bad port ", hence the trailing space in that row.
    const Case cases[] = {
        {"ftp://example.com/", "invalid http allowlist pattern \"ftp://example.com/\": scheme ftp is not http or https"},
        {"https://a*b.example.com/",
         "invalid http allowlist pattern \"https://a*b.example.com/\": only the first label of a host may be `*`"},
        {"https://*.1.2.3.4/",
         "invalid http allowlist pattern \"https://*.1.2.3.4/\": a wildcard host must end in a domain name"},
        {"https://[::1/", "invalid http allowlist pattern \"https://[::1/\": unclosed IPv6 literal"},
        {"https://[::1]x/", "invalid http allowlist pattern \"https://[::1]x/\": junk after the IPv6 literal"},
        {"https://example.com:99999/", "invalid http allowlist pattern \"https://example.com:99999/\": bad port 99999"},
        {"https://example.com:/", "invalid http allowlist pattern \"https://example.com:/\": bad port "},
        {"example.com/x", "invalid http allowlist pattern \"example.com/x\": expected scheme://host/path"},
        {"https://u@example.com/", "invalid http allowlist pattern \"https://u@example.com/\": the host part holds user "
                                   "info or a separator"},
        {"https://example.com/a?b",
         "invalid http allowlist pattern \"https://example.com/a?b\": the path part holds a backslash, a query or a "
         "fragment"},
        {"https://exa mple.com/", "invalid http allowlist pattern \"https://exa mple.com/\": invalid domain character"},
    };
    for (const auto& c : cases) {
        auto compiled = compile_pattern(c.pattern);
        // Stops before error() is read, which is valid only when compiling failed.
        ASSERT_FALSE(compiled) << c.pattern;
        EXPECT_EQ(compiled.error().display(), c.display);
    }
    // One bad pattern anywhere fails the whole list.
    EXPECT_FALSE(compile_allowlist({"https://example.com/*", "ftp://example.com/"}));
    // A plus sign before the digits is accepted and the port is read as 8443.
    auto port = compile_pattern("https://example.com:+8443/x");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->port, 8443);
}

}  // namespace
}  // namespace larkspin::plugins::host

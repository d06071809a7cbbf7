/*
 * Checks what is left of URLs in error messages. Inside running text a URL shrinks to its origin,
 * while a URL handled by itself keeps its path and loses query, fragment and user information.
 * Origins are tested separately, including the spellings of a host. The last tests join an error
 * with its causes on one line and then redact the result, so addresses in the causes are covered
 * too.
 */
#include "core/text/redaction.hpp"

#include <gtest/gtest.h>

#include "core/text/url_origin.hpp"

namespace larkspin {
namespace {

// A port is kept unless it is the scheme's default, such as 443 for https or 21 for ftp. A URL
// that parses but has no origin of its own becomes "null", and one that cannot be read becomes
// "<url>". Closing punctuation stays behind the origin. A piece runs to the next blank, so a
// second URL glued to the first disappears with it.
TEST(RedactUrls, UrlsBecomeTheirOrigins) {
    const std::pair<const char*, const char*> cases[] = {
        {"request to https://api.example.com:8443/v1/items?token=secret failed.",
         "request to https://api.example.com:8443 failed."},
        {"see (http://example.com/a/b) now", "see (http://example.com) now"},
        {"https://user:pw@Example.COM/private", "https://example.com"},
        {"https://example.com:443/x http://example.com:80/y ws://h:80 wss://h:8080/z",
         "https://example.com http://example.com ws://h wss://h:8080"},
        {"smb://nas/share/file.flac", "null"},
        {"file:///home/me/a.flac", "<url>"},
        {"file://server/share", "null"},
        {"://nothing-before", "<url>"},
        {"1http://x.com/y", "<url>"},  // digits belong to the scheme run, and a scheme starts with a letter
        {"\"https://a.example/x?q=1\",", "\"https://a.example\","},
        {"https://a.example/x!?;]", "https://a.example!?;]"},
        {"https://a.example/xhttps://b.example/y", "https://a.example"},
        {"https://bad host/x", "https://bad host/x"},  // the blank ends the piece: "https://bad" is a whole URL
        {"https://[::1]:8080/x http://0x7f.1/ http://B\u00dcCHER.example/",
         "https://[::1]:8080 http://127.0.0.1 http://xn--bcher-kva.example"},
        {"http://exa%41mple.com/ http://a%2Fb/ https://:80/ http://h:99999/ https://x@/",
         "http://exaample.com <url> <url> <url> <url>"},
        {"ftp://files.example:21/pub ftp://files.example:2121", "ftp://files.example ftp://files.example:2121"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(error::redact_urls(in), out) << in;
}

TEST(RedactUrls, SpacingIsKeptAndPlainTextUntouched) {
    const std::string plain = "  no address here\t\n at all \u3000";
    EXPECT_EQ(error::redact_urls(plain), plain);
    // Tabs, doubled blanks and the no-break space around a URL come back unchanged, so the text is
    // not split and joined again with single blanks.
    EXPECT_EQ(error::redact_urls(" a\t\thttps://h.example/p \u00a0 b\n"), " a\t\thttps://h.example \u00a0 b\n");
}

// The cut comes at the first "?" or "#". User information is looked for before the path, so an "@"
// in the path stays, and the port is kept.
TEST(RedactUrl, QueryFragmentAndUserInformationGo) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://img.example/covers/a.jpg?token=secret&size=2", "https://img.example/covers/a.jpg"},
        {"https://img.example/a.jpg#frag?x", "https://img.example/a.jpg"},
        {"https://user:pw@img.example:8443/a.jpg", "https://img.example:8443/a.jpg"},
        {"http://us@er:p@ss@img.example/x@y.jpg?k=v", "http://img.example/x@y.jpg"},  // the last "@" ends it
        {"http://img.example/path@not-user", "http://img.example/path@not-user"},
        {"https://user@img.example", "https://img.example"},
        {"not a url?query", "not a url"},
        {"user@host/path", "user@host/path"},  // no "://": only cut
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(error::redact_url(in), out) << in;
}

TEST(UrlOrigin, HostParsing) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://192.168.0.1:8080/x", "http://192.168.0.1:8080"},
        {"http://3232235521/", "http://192.168.0.1"},
        {"http://1.2.3.256/", std::nullopt},
        {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]"},
        {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]"},
        {"http://[1:2::3::4]/", std::nullopt},
        {"HTTPS://EXAMPLE.com\\path", "https://example.com"},
        {"http:\\\\example.com/", "http://example.com"},
        {"http://exa mple.com/", std::nullopt},
        {"mailto://x", "null"},
        {"smb://", std::nullopt},
        {"smb://h:port/", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::url_origin(in), out) << in;
}

TEST(FullMessage, CausesOnOneLine) {
    EXPECT_EQ(error::full_message({"top", {}}), "top");
    EXPECT_EQ(error::full_message({"top", {"middle", "bottom"}}), "top: middle: bottom");
    // A cause is left out when the text before it already ends with it, as "disk gone" does in the
    // next case.
    EXPECT_EQ(error::full_message({"same", {"same"}}), "same");
    EXPECT_EQ(error::full_message({"read failed: disk gone", {"disk gone", "io"}}), "read failed: disk gone: io");
    // A skipped cause still becomes the text the next one is compared with.
    EXPECT_EQ(error::full_message({"a", {"a", "a", "b"}}), "a: b");
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("c" + std::to_string(i));
    // Eight causes are written out, and the ellipsis stands for the other two.
    EXPECT_EQ(error::full_message({"top", ten}), "top: c0: c1: c2: c3: c4: c5: c6: c7: \u2026");
    ten.resize(8);
    // Exactly eight causes fit, so no ellipsis follows.
    EXPECT_EQ(error::full_message({"top", ten}), "top: c0: c1: c2: c3: c4: c5: c6: c7");
}

TEST(RedactedMessages, ChainThenRedaction) {
    // Joining comes before redaction, so the URL in the cause is cut back as well.
    EXPECT_EQ(error::redacted_message({"fetch https://h.example/a?k=1 failed", {"connect to https://h.example/b"}}),
              "fetch https://h.example failed: connect to https://h.example");
    // The second field names the URL that the first one quotes, and the third holds the causes.
    const error::HttpErrorChain http{
        "error sending request for url (https://api.example.com/v2/x?token=abc)",
        "https://api.example.com/v2/x?token=abc",
        {"client error (Connect)", "Connection refused (os error 111)"}};
    // Because the URL is named, the whole "for url (...)" part is removed, not just its path and
    // query, and the causes follow directly.
    EXPECT_EQ(error::redacted_http_message(http),
              "error sending request: client error (Connect): Connection refused (os error 111)");
    // Without a named URL the text stays whole, and its URL is still cut back.
    EXPECT_EQ(error::redacted_http_message({"timed out for url (https://h.example/p)", std::nullopt, {}}),
              "timed out for url (https://h.example)");
}

}  // namespace
}  // namespace larkspin

/*
 * Checks the address handling of the WebDAV client on plain strings, with no server involved. A
 * typed endpoint becomes a base address, a path is encoded below that base to make a request
 * address, and an href from an answer is split into decoded segments again. The last test covers
 * the decision to follow or stop at a redirect, which depends on the next address and the chain so
 * far.
 */
#include "core/netlib/webdav_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::netlib::webdav {
namespace {

TEST(WebDavAddress, EndpointIsHttpsOrAllowedHttpWithoutCredentials) {
    EXPECT_EQ(normalize_endpoint(" https://nas.example/dav/ ", false).value(), "https://nas.example/dav");
    // An address without a path gets "/", while a longer path loses its trailing slashes:
    // "/a//?q=1#f" ends as "/a".
    EXPECT_EQ(normalize_endpoint("https://nas.example", false).value(), "https://nas.example/");
    EXPECT_EQ(normalize_endpoint("https://nas.example:8443/a//?q=1#f", false).value(), "https://nas.example:8443/a");
    EXPECT_EQ(normalize_endpoint("http://nas.local/dav", true).value(), "http://nas.local/dav");
    // The flag says whether plain HTTP is allowed. It opens the way for http only: ftp is refused
    // even with true.
    const std::pair<std::pair<const char*, bool>, const char*> refused[] = {
        {{"http://nas.local/dav", false}, "plain-http-not-accepted"},
        {{"ftp://nas.local/", true}, "not an http(s) address"},
        {{"https://user:pw@nas.example/", false}, "the address must not contain credentials"},
        {{"https://user@nas.example/", false}, "the address must not contain credentials"},
        {{"nas.example/dav", false}, "not a valid address"},
        {{"https://", false}, "not a valid address"},
    };
    for (const auto& [in, text] : refused) {
        const auto got = normalize_endpoint(in.first, in.second);
        ASSERT_FALSE(got) << in.first;
        EXPECT_EQ(got.error(), NetError::protocol(text)) << in.first;
    }
}

// The address is trimmed of every Unicode white space before it is parsed, so a
// no-break or ideographic space pasted with it does not make it invalid.
TEST(WebDavAddress, EndpointIsTrimmedOfUnicodeWhiteSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"\u00A0https://nas.example/dav/\u00A0", "https://nas.example/dav"},
        {"\u3000 https://nas.example:8443/a\u3000", "https://nas.example:8443/a"},
        {"\t\u2003https://nas.example\u202F\n", "https://nas.example/"},
    };
    for (const auto& [in, out] : cases) {
        const auto got = normalize_endpoint(in, false);
        ASSERT_TRUE(got) << in;
        EXPECT_EQ(*got, out) << in;
    }
}

TEST(WebDavAddress, ResourceSegmentsAreEncodedUnderTheBasePath) {
    EXPECT_EQ(resource_url("https://h/dav", "Music/A b#1.flac", false).value(), "https://h/dav/Music/A%20b%231.flac");
    EXPECT_EQ(resource_url("https://h/dav", "Music", true).value(), "https://h/dav/Music/");
    EXPECT_EQ(resource_url("https://h/dav", "", true).value(), "https://h/dav/");
    EXPECT_EQ(resource_url("https://h/", "", false).value(), "https://h/");
    // The slash separates segments and stays. UTF-8 bytes are escaped one by one, and a literal
    // "%" must become "%25", or a name such as "50%" could be misread as the start of an escape.
    EXPECT_EQ(resource_url("https://h/", "caf\xc3\xa9/50%?{x}", false).value(), "https://h/caf%C3%A9/50%25%3F%7Bx%7D");
    // These characters are legal inside a path segment, so they go out unescaped.
    EXPECT_EQ(resource_url("http://h:8080/d", "a&b=c+d", false).value(), "http://h:8080/d/a&b=c+d");
}

TEST(WebDavAddress, HrefSegmentsAreDecodedFromPathsAndAbsoluteUrls) {
    using V = std::vector<std::string>;
    EXPECT_EQ(href_segments("https://h:1/dav/Music/A%20b.flac"), (V{"dav", "Music", "A b.flac"}));
    EXPECT_EQ(href_segments("/dav//Music/?x#y"), (V{"dav", "Music"}));
    EXPECT_EQ(href_segments("https://h"), V{});
    // The path is split before it is decoded, so an escaped slash stays within one segment instead
    // of making two.
    EXPECT_EQ(href_segments("a%2Fb"), (V{"a/b"}));
    EXPECT_EQ(percent_decode("100%"), "100%");
    // The byte FF never occurs in UTF-8. It comes out as U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(percent_decode("%FF"), "\xef\xbf\xbd");
}

TEST(WebDavAddress, RedirectsStopAtTheFifthAndNeverLeaveHttps) {
    // The chain lists the addresses already asked, oldest first.
    const auto ask = [](std::string_view next, std::vector<std::string> chain) {
        return redirect_policy(http::RedirectAttempt{next, chain}).value();
    };
    using A = http::RedirectAction;
    EXPECT_EQ(ask("https://h/b", {"https://h/a"}), A::Follow);
    EXPECT_EQ(ask("http://h/b", {"https://h/a"}), A::Stop);
    // A chain that started on http and has since reached https may not drop back.
    EXPECT_EQ(ask("http://h/c", {"http://h/a", "https://h/b"}), A::Stop);
    EXPECT_EQ(ask("https://h/b", {"http://h/a"}), A::Follow);
    // Four addresses behind it still allow a step; with five, as in the next case, the chain ends.
    EXPECT_EQ(ask("http://h/5", {"http://h/1", "http://h/2", "http://h/3", "http://h/4"}), A::Follow);
    EXPECT_EQ(ask("http://h/6", {"http://h/1", "http://h/2", "http://h/3", "http://h/4", "http://h/5"}), A::Stop);
}

}  // namespace
}  // namespace larkspin::netlib::webdav

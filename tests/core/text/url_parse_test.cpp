/*
 * Checks the URL reader from whole addresses down to single hosts. parse_url yields either the
 * parts of an address or the first rule it breaks, with the scheme and host normalised but the
 * path, query and fragment left as written. cut_authority only slices text and judges nothing,
 * join_url resolves a reference against a base, and parse_ipv4 reads the number forms a host may
 * take. Throughout, an absent part is nullopt and a part that is present but empty is "".
 */
#include "core/text/url_parse.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace larkspin {
namespace {

using text::UrlFault;

// Addresses that fail, each with the first rule it breaks.
TEST(ParseUrl, FaultsNameTheRuleBroken) {
    // Some rows fail for a less obvious reason. A last label of digits, as in radio.123, makes the
    // whole host an IPv4 address. %20 is decoded before the host is checked, so it counts as a
    // space. A file URL takes no port, which leaves the colon as a forbidden host character. An
    // IPv6 literal may hold "::" only once.
    const std::pair<const char*, UrlFault> cases[] = {
        {"", UrlFault::RelativeWithoutBase},
        {"example.com/live.mp3", UrlFault::RelativeWithoutBase},
        {"/live.mp3", UrlFault::RelativeWithoutBase},
        {"1http://h/", UrlFault::RelativeWithoutBase},
        {"http//h/", UrlFault::RelativeWithoutBase},
        {"http://", UrlFault::EmptyHost},
        {"https://user@/x", UrlFault::EmptyHost},
        {"http://:8000/x", UrlFault::EmptyHost},
        {"foo://@", UrlFault::EmptyHost},
        {"http://h:99999/", UrlFault::InvalidPort},
        {"http://h:80a/", UrlFault::InvalidPort},
        {"http://1.2.3.256/", UrlFault::InvalidIpv4},
        {"http://radio.123/", UrlFault::InvalidIpv4},
        {"http://[::1/", UrlFault::InvalidIpv6},
        {"http://[1:2::3::4]/", UrlFault::InvalidIpv6},
        {"http://exa mple.com/", UrlFault::InvalidDomainCharacter},
        {"http://exa%20mple.com/", UrlFault::InvalidDomainCharacter},
        {"smb://h<x/", UrlFault::InvalidDomainCharacter},
        {"file://host:21/x", UrlFault::InvalidDomainCharacter},
        {"http://xn--a.example/", UrlFault::InvalidInternationalDomain},
    };
    for (const auto& [in, fault] : cases) {
        const auto parsed = text::parse_url(in);
        // Fatal, because the next line reads error(), which only a failed result holds. The
        // message reads the parsed host and is evaluated only when parsing succeeded.
        ASSERT_FALSE(parsed) << in << " parsed with host " << parsed->host.value_or("<none>");
        EXPECT_EQ(parsed.error(), fault) << in << ": " << text::url_fault_text(parsed.error());
    }
    EXPECT_EQ(text::url_fault_text(UrlFault::RelativeWithoutBase), "relative URL without a base");
    EXPECT_EQ(text::url_fault_text(UrlFault::EmptyHost), "empty host");
}

// What a valid address reads as: the scheme lower-cased, the host serialised, the
// port only when it is not the scheme's own.
TEST(ParseUrl, SchemeHostAndPort) {
    struct Case {
        const char* in;
        const char* scheme;
        std::optional<std::string> host;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"HTTPS://Radio.Example:443/live?token=a#b", "https", "radio.example", std::nullopt},
        {"  http://127.0.0.1:8000/stream.mp3 \n", "http", "127.0.0.1", 8000},
        {"http:\\\\h\\x", "http", "h", std::nullopt},
        {"http://0x7f.1/", "http", "127.0.0.1", std::nullopt},
        {"http://[::1]:8080/", "http", "[::1]", 8080},
        {"http://B\u00dcCHER.example/", "http", "xn--bcher-kva.example", std::nullopt},
        {"ftp://files.example/pub", "ftp", "files.example", std::nullopt},
        {"file:///home/me/a.mp3", "file", "", std::nullopt},
        {"file://localhost/a.mp3", "file", "", std::nullopt},
        {"lsnet://nas/share/a.flac", "lsnet", "nas", std::nullopt},
        {"mailto:someone@example.com", "mailto", std::nullopt, std::nullopt},
        {"foo://", "foo", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = text::parse_url(c.in);
        // Fatal, because the checks below dereference the result.
        ASSERT_TRUE(parsed) << c.in << ": " << text::url_fault_text(parsed.error());
        EXPECT_EQ(parsed->scheme, c.scheme) << c.in;
        EXPECT_EQ(parsed->host, c.host) << c.in;
        EXPECT_EQ(parsed->port, c.port) << c.in;
    }
}

// Path, query and fragment are kept as written; a special URL's empty path is "/".
TEST(ParseUrl, PathQueryAndFragmentAsWritten) {
    struct Case {
        const char* in;
        const char* path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    // A bare "?" or "#" gives an empty part, not an absent one. The fragment starts at the first
    // "#", so a "?" after it belongs to the fragment. Dot segments and percent escapes stay
    // untouched here. A backslash can start the path of an http address and is not turned into a
    // slash.
    const Case cases[] = {
        {"https://h/a/b?x=1&y#top", "/a/b", "x=1&y", "top"},
        {"http://h", "/", std::nullopt, std::nullopt},
        {"http://h?#", "/", "", ""},
        {"http://h#a?b", "/", std::nullopt, "a?b"},
        {"http://h/a%20b/../c", "/a%20b/../c", std::nullopt, std::nullopt},
        {"http:\\\\h\\x", "\\x", std::nullopt, std::nullopt},
        {"lsnet://nas/share/a.flac", "/share/a.flac", std::nullopt, std::nullopt},
        {"foo://h", "", std::nullopt, std::nullopt},
        {"mailto:someone@example.com?subject=hi", "someone@example.com", "subject=hi", std::nullopt},
        {"file:///home/me/a.mp3", "/home/me/a.mp3", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = text::parse_url(c.in);
        ASSERT_TRUE(parsed) << c.in << ": " << text::url_fault_text(parsed.error());
        EXPECT_EQ(parsed->path, c.path) << c.in;
        EXPECT_EQ(parsed->query, c.query) << c.in;
        EXPECT_EQ(parsed->fragment, c.fragment) << c.in;
    }
}

// The authority's pieces as written: user information up to the last "@", the
// port after the first ":" outside an IPv6 literal, a "\" a delimiter only when asked.
TEST(CutAuthority, PiecesAsWritten) {
    struct Case {
        // The text that follows "//" in an address.
        const char* rest;
        bool backslash_is_slash;
        const char* authority;
        std::optional<std::string_view> user_info;
        const char* host;
        std::optional<std::string_view> port;
        const char* path;
    };
    const Case cases[] = {
        {"u:p@h:80/x?q#f", false, "u:p@h:80", "u:p", "h", "80", "/x"},
        {"a@b@h/x", false, "a@b@h", "a@b", "h", std::nullopt, "/x"},
        {"[::1]:8080", false, "[::1]:8080", std::nullopt, "[::1]", "8080", ""},
        {"[a:b]x:1/", false, "[a:b]x:1", std::nullopt, "[a:b]x", "1", "/"},
        {"h\\@10.0.0.1/x", false, "h\\@10.0.0.1", "h\\", "10.0.0.1", std::nullopt, "/x"},
        {"h\\@10.0.0.1/x", true, "h", std::nullopt, "h", std::nullopt, "\\@10.0.0.1/x"},
        {"h#@10.0.0.1", false, "h", std::nullopt, "h", std::nullopt, ""},
        {"", false, "", std::nullopt, "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto cut = text::cut_authority(c.rest, c.backslash_is_slash);
        EXPECT_EQ(cut.authority, c.authority) << c.rest;
        EXPECT_EQ(cut.user_info, c.user_info) << c.rest;
        EXPECT_EQ(cut.host, c.host) << c.rest;
        EXPECT_EQ(cut.port, c.port) << c.rest;
        EXPECT_EQ(cut.path, c.path) << c.rest;
    }
}

TEST(JoinUrl, ReferencesResolvedAgainstTheBase) {
    // The host keeps its capital and the user information stays, so the results show that joining
    // works on the text of the base and not on its parsed, lower-cased form.
    const std::string base = "http://u@Host.example:8080/a/b/c.m3u8?x=1#f";
    // A relative path replaces the last segment, c.m3u8, and each ".." removes one more; surplus
    // ones stop at the root. "//" keeps nothing but the scheme, so user and port go too. "?q=2"
    // keeps the path, "#g" keeps path and query, and an empty reference drops only the fragment.
    // Spaces and non-ASCII bytes are escaped byte by byte, so C3 A4 becomes %C3%A4.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"seg1.ts", "http://u@Host.example:8080/a/b/seg1.ts"},
        {"../seg.ts", "http://u@Host.example:8080/a/seg.ts"},
        {"../../../x.ts", "http://u@Host.example:8080/x.ts"},
        {"./x/./y/../z.ts", "http://u@Host.example:8080/a/b/x/z.ts"},
        {"..", "http://u@Host.example:8080/a/"},
        {"/abs/x.ts", "http://u@Host.example:8080/abs/x.ts"},
        {"//other.example/y.ts", "http://other.example/y.ts"},
        {"?q=2", "http://u@Host.example:8080/a/b/c.m3u8?q=2"},
        {"#g", "http://u@Host.example:8080/a/b/c.m3u8?x=1#g"},
        {"", "http://u@Host.example:8080/a/b/c.m3u8?x=1"},
        {"HTTPS://Y.example/z", "HTTPS://Y.example/z"},
        {"a b/\xc3\xa4.ts?k=a b", "http://u@Host.example:8080/a/b/a%20b/%C3%A4.ts?k=a%20b"},
        {"  seg1.ts\n", "http://u@Host.example:8080/a/b/seg1.ts"},
    };
    for (const auto& [reference, joined] : cases) EXPECT_EQ(text::join_url(base, reference), joined) << reference;
    // A base without a path still needs a slash before the reference, or the host would read "hx".
    // The next line expects the same of a scheme that is not special.
    EXPECT_EQ(text::join_url("http://h", "x"), "http://h/x");
    EXPECT_EQ(text::join_url("lsnet://nas", "x"), "lsnet://nas/x");
    // No result when the base has no scheme, has no authority to resolve against, or does not
    // parse.
    EXPECT_EQ(text::join_url("relative/only", "x"), std::nullopt);
    EXPECT_EQ(text::join_url("mailto:a@b", "x"), std::nullopt);
    EXPECT_EQ(text::join_url("http://h:99999/", "x"), std::nullopt);
}

TEST(ParseIpv4, EveryNumberSpellingUrlReadersAccept) {
    using Bytes = std::array<std::uint8_t, 4>;
    // The last number fills all the bytes that remain: 127.1 puts 1 into three bytes, and
    // 2130706433 is 127 * 2^24 + 1. A leading 0 means octal, so 0177 is 127 and "08" is invalid;
    // "0x" without digits is zero. One trailing dot is allowed, two are not. 4294967296 is 2^32,
    // one more than four bytes hold.
    const std::pair<const char*, std::optional<Bytes>> cases[] = {
        {"127.0.0.1", Bytes{127, 0, 0, 1}},  {"127.1", Bytes{127, 0, 0, 1}},
        {"0x7f000001", Bytes{127, 0, 0, 1}}, {"2130706433", Bytes{127, 0, 0, 1}},
        {"0177.0.0.1", Bytes{127, 0, 0, 1}}, {"0x7F.1.", Bytes{127, 0, 0, 1}},
        {"0x", Bytes{0, 0, 0, 0}},           {"1.2.3.256", std::nullopt},
        {"1.2.3.4.5", std::nullopt},         {"1..2", std::nullopt},
        {"08", std::nullopt},                {"4294967296", std::nullopt},
        {"1.2.3.4..", std::nullopt},         {"", std::nullopt},
    };
    for (const auto& [in, bytes] : cases) EXPECT_EQ(text::parse_ipv4(in), bytes) << in;
}

}  // namespace
}  // namespace larkspin

#include "core/text/url_parse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace larkspin {
namespace {

using text::UrlFault;

// Addresses that fail, each with the first rule it breaks.
TEST(ParseUrl, FaultsNameTheRuleBroken) {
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
        ASSERT_TRUE(parsed) << c.in << ": " << text::url_fault_text(parsed.error());
        EXPECT_EQ(parsed->scheme, c.scheme) << c.in;
        EXPECT_EQ(parsed->host, c.host) << c.in;
        EXPECT_EQ(parsed->port, c.port) << c.in;
    }
}

}  // namespace
}  // namespace larkspin

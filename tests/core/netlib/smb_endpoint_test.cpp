/*
 * Checks how a typed server field and a share name are cleaned up, or refused, before they are
 * used. Both normalizers return either a value or a NetError, so the tests compare the cleaned
 * text on success and the fixed wording on refusal. The server cases run through one table, in
 * which an empty optional stands for a refusal.
 */
#include "core/netlib/smb_endpoint.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace larkspin::netlib::smb {
namespace {

TEST(SmbEndpoint, ServerFieldBecomesHostAndPort) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"nas", "nas:445"},
        {"  smb://smb://nas/ ", "nas:445"},
        {"\u00a0nas\u3000", "nas:445"},
        {"\\\\nas\\", "nas:445"},
        {"nas:1445", "nas:1445"},
        {"nas:+1445", "nas:+1445"},
        {"192.168.1.5", "192.168.1.5:445"},
        {"[fe80::1]:445", "[fe80::1]:445"},
        {"[fe80::1]", "[fe80::1]:445"},
        // A bare IPv6 address is bracketed: "fe80::1:445" would be another address.
        {"fe80::1", "[fe80::1]:445"},
        {"::1", "[::1]:445"},
        // Ports outside 0-65535, or none after the colon, are refused rather than
        // read as part of the host.
        {"nas:99999", std::nullopt},
        {"nas:65536", std::nullopt},
        {"nas:", std::nullopt},
        {"nas:+", std::nullopt},
        {"[fe80::1]:70000", std::nullopt},
        {"[fe80::1]x", std::nullopt},
        {"nas/music", std::nullopt},
        {"user@nas", std::nullopt},
        {"my nas", std::nullopt},
        {"   ", std::nullopt},
        {"smb://", std::nullopt},
    };
    for (const auto& [in, out] : cases) {
        const auto got = normalize_host(in);
        if (out) {
            ASSERT_TRUE(got) << in << ": " << got.error().display();
            EXPECT_EQ(*got, *out) << in;
        } else {
            // The message reads *got only if the assertion fails, which is exactly when there is a
            // value to read.
            ASSERT_FALSE(got) << in << " gave " << *got;
            EXPECT_EQ(got.error(), NetError::protocol(std::string(kBadHostText))) << in;
        }
    }
}

TEST(SmbEndpoint, ShareNameLosesOuterSeparatorsOnly) {
    EXPECT_EQ(normalize_share(" /music/ ").value(), "music");
    EXPECT_EQ(normalize_share("\\Music\\").value(), "Music");
    EXPECT_EQ(normalize_share("\u00a0/Music/\u3000").value(), "Music");
    // "//" consists of separators alone, so it is refused with the same text as an empty name.
    for (const char* bad : {"music/rock", "a\\b", "", "//"}) {
        const auto got = normalize_share(bad);
        ASSERT_FALSE(got) << bad;
        EXPECT_EQ(got.error().display(), kMissingShareText);
    }
}

}  // namespace
}  // namespace larkspin::netlib::smb

#include "core/base/netlib_uri.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin {
namespace {

TEST(NetlibUri, OnlyValidTextWithTheNetworkSchemeIsANetworkAddress) {
    struct Case {
        std::string bytes;
        bool network;
    };
    const Case cases[] = {
        {"lsnet://src-1/a.flac", true},
        {"lsnet://", true},
        {"lsnet:/", false},
        {"LSNET://src/a.flac", false},
        {"/music/lsnet://a.flac", false},
        {"lsnet://src/\xC3\xA9.flac", true},
        {"lsnet://src/\xFF.flac", false},  // not UTF-8
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(netlib_uri::is_network_uri_bytes(c.bytes), c.network) << c.bytes;
}

}  // namespace
}  // namespace larkspin

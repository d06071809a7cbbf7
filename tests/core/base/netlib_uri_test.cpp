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
    for (const auto& c : cases) {
        EXPECT_EQ(netlib_uri::is_network_uri_bytes(c.bytes), c.network) << c.bytes;
        if (c.network) {
            EXPECT_TRUE(netlib_uri::is_network_uri(c.bytes)) << c.bytes;
        }
    }
    EXPECT_TRUE(netlib_uri::is_network_uri("lsnet://src/\xFF.flac"));  // bytes are not checked here
}

TEST(NetlibUri, SafePathsCannotClimbOut) {
    struct Case {
        std::string_view path;
        bool safe;
    };
    for (const Case& c : {Case{"", true}, Case{"a", true}, Case{"a/b/c.flac", true}, Case{"a//b", false},
                          Case{"/a", false}, Case{"a/", false}, Case{"a/../b", false}, Case{"./a", false},
                          Case{"..", false}, Case{"a\\b", false}, Case{"...", true}}) {
        EXPECT_EQ(netlib_uri::is_safe_path(c.path), c.safe) << c.path;
    }
}

TEST(NetlibUri, ParseSplitsSourceAndPath) {
    const auto parsed = netlib_uri::parse("lsnet://nas-1/Music/Album/01.flac");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->source_id, "nas-1");
    EXPECT_EQ(parsed->path, "Music/Album/01.flac");
    EXPECT_EQ(netlib_uri::parent(parsed->path), "Music/Album");

    const auto root = netlib_uri::parse("lsnet://nas/01.flac");
    ASSERT_TRUE(root);
    EXPECT_EQ(netlib_uri::parent(root->path), "");

    for (std::string_view bad : {"lsnet://", "lsnet:///a", "lsnet://na_s/a", "lsnet://nas", "lsnet://nas/../etc",
                                 "lsnet://nas/a//b", "/local/file.flac"}) {
        EXPECT_FALSE(netlib_uri::parse(bad)) << bad;
    }
}


}  // namespace
}  // namespace larkspin

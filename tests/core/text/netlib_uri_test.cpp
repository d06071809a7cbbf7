/*
 * Checks how a network address is recognised, split and refused. Recognition looks at the scheme
 * alone, so it accepts more than parsing does: the bare scheme passes the first test and fails the
 * last. Parsing also needs a valid source id and a path that passes the safety rule.
 */
#include "core/text/netlib_uri.hpp"

#include <gtest/gtest.h>

namespace larkspin::netlib_uri {
namespace {

TEST(NetlibUri, RecognisesTheSchemeExactly) {
    EXPECT_TRUE(is_network_uri("lsnet://a/b.flac"));
    EXPECT_TRUE(is_network_uri("lsnet://"));
    EXPECT_FALSE(is_network_uri("LSNET://a/b.flac"));
    EXPECT_FALSE(is_network_uri("lsnet:/"));
    EXPECT_FALSE(is_network_uri("/music/lsnet://x"));
    EXPECT_TRUE(is_network_uri_bytes("lsnet://a/\xC3\xA9.flac"));
    // The byte form also requires valid UTF-8, and here a two-byte sequence breaks off after its
    // first byte.
    EXPECT_FALSE(is_network_uri_bytes("lsnet://a/\xC3.flac"));
}

// Empty, "." and ".." segments and backslashes are refused, while "..." is an ordinary name and
// the empty path is allowed.
TEST(NetlibUri, SafePathsCannotClimbOut) {
    struct Case {
        std::string_view path;
        bool safe;
    };
    for (const Case& c : {Case{"", true}, Case{"a", true}, Case{"a/b/c.flac", true}, Case{"a//b", false},
                          Case{"/a", false}, Case{"a/", false}, Case{"a/../b", false}, Case{"./a", false},
                          Case{"..", false}, Case{"a\\b", false}, Case{"...", true}}) {
        EXPECT_EQ(is_safe_path(c.path), c.safe) << c.path;
    }
}

TEST(NetlibUri, ParseSplitsSourceAndPath) {
    const auto parsed = parse("lsnet://nas-1/Music/Album/01.flac");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->source_id, "nas-1");
    EXPECT_EQ(parsed->path, "Music/Album/01.flac");
    EXPECT_EQ(parent(parsed->path), "Music/Album");

    const auto root = parse("lsnet://nas/01.flac");
    ASSERT_TRUE(root);
    // A file directly under the source has an empty parent.
    EXPECT_EQ(parent(root->path), "");

    for (std::string_view bad : {"lsnet://", "lsnet:///a", "lsnet://na_s/a", "lsnet://nas", "lsnet://nas/../etc",
                                 "lsnet://nas/a//b", "/local/file.flac"}) {
        EXPECT_FALSE(parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace larkspin::netlib_uri

/*
 * Covers the network address functions from the loosest check to the strictest: a prefix test, the
 * same test with UTF-8 required, the path rules, and parse and build, which apply rules to both id
 * and path. The last loop ties build and parse together by sending paths through both and
 * comparing the result with the input, less its outer slashes.
 */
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
        // The implication runs one way: what the byte check accepts must pass the prefix check,
        // but an address with a stray \xFF passes only the latter.
        if (c.network) {
            EXPECT_TRUE(netlib::is_network_uri(c.bytes)) << c.bytes;
        }
    }
    EXPECT_TRUE(netlib::is_network_uri("lsnet://src/\xFF.flac"));  // bytes are not checked here
    EXPECT_TRUE(netlib::is_network_uri("lsnet://")) << "the prefix alone, which parse refuses";
    EXPECT_FALSE(netlib::is_network_uri("lsnet:/"));
    EXPECT_FALSE(netlib::is_network_uri("LSNET://x"));
}

TEST(NetlibUri, SafePathsCannotClimbOut) {
    struct Case {
        std::string_view path;
        bool safe;
    };
    // The empty path is safe, but an empty segment from a leading, trailing or doubled slash is
    // not. Dots are refused only when a segment is exactly "." or "..", so "..." passes; a
    // backslash is refused as well.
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
    // A path without a slash has the empty path as its parent, the same value parse gives for a
    // source's root.
    EXPECT_EQ(netlib_uri::parent(root->path), "");

    for (std::string_view bad : {"lsnet://", "lsnet:///a", "lsnet://na_s/a", "lsnet://nas/../etc", "lsnet://src-1//a",
                                 "lsnet://nas/a//b", "/local/file.flac"}) {
        EXPECT_FALSE(netlib_uri::parse(bad)) << bad;
    }
    // The root of a source, with or without its "/"; escapes stay as written.
    for (std::string_view root_uri : {"lsnet://src-1", "lsnet://src-1/"}) {
        const auto parsed_root = netlib_uri::parse(root_uri);
        ASSERT_TRUE(parsed_root) << root_uri;
        EXPECT_EQ(parsed_root->source_id, "src-1");
        EXPECT_EQ(parsed_root->path, "");
    }
    EXPECT_EQ(netlib_uri::parse("lsnet://src-1/a/b%20c")->path, "a/b%20c");
}

TEST(NetlibUri, BuildTrimsOuterSlashesAndRefusesBadIdsAndPaths) {
    // Outer slashes are dropped here, although is_safe_path and parse refuse a path that still has
    // them.
    EXPECT_EQ(netlib_uri::build("src-1", "/Music/a.flac/"), "lsnet://src-1/Music/a.flac");
    for (std::string_view root : {"", "/", "///"}) EXPECT_EQ(netlib_uri::build("src-1", root), "lsnet://src-1") << root;
    for (std::string_view bad_path : {"a//b", "../a", "a\\b"}) EXPECT_FALSE(netlib_uri::build("src-1", bad_path)) << bad_path;
    for (std::string_view bad_id : {"", "a_b", "a.b", "a b", "caf\xc3\xa9"}) EXPECT_FALSE(netlib_uri::build(bad_id, "a")) << bad_id;
    // Whatever is built parses back to the id and the trimmed path.
    for (std::string_view path : {"a", "/x/y z#1%2.flac/", "a/.../b"}) {
        const auto uri = netlib_uri::build("Src-9", path);
        ASSERT_TRUE(uri) << path;
        const auto back = netlib_uri::parse(*uri);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->source_id, "Src-9");
        // The expected path is trimmed by hand, so "/x/y z#1%2.flac/" must come back as "x/y
        // z#1%2.flac", with its space, hash and percent sign unescaped.
        std::string_view trimmed = path;
        while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
        EXPECT_EQ(back->path, trimmed);
    }
}


}  // namespace
}  // namespace larkspin

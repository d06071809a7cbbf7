// Reading version texts and building plug-in download addresses.
#include <gtest/gtest.h>

#include "app/plugins/plugin_store/plugin_download.hpp"
#include "app/plugins/plugin_store/plugin_version.hpp"

namespace larkspin::plugin_store {
namespace {

// Checks two pure pieces of the store with tables of inputs and expected results: reading and
// comparing version texts, and listing the addresses to download a plug-in from. Neither needs a
// server. Version reading never fails and falls back to zeros, while address building can refuse
// an entry outright.
TEST(PluginVersion, ParsesLeniently) {
    // Text from the first hyphen on is dropped, then three dot-separated fields are read. A
    // missing or unreadable field counts as 0 and a fourth is ignored. A number too large for 32
    // bits becomes 0 rather than the maximum, and "-1.2.3" has nothing left before its hyphen.
    const std::pair<const char*, VersionTriple> cases[] = {
        {"1.2.3", {1, 2, 3}},
        {"1.2.3-beta.4", {1, 2, 3}},
        {"2.0", {2, 0, 0}},
        {"v1.2.3", {0, 2, 3}},
        {"1.2.3.4", {1, 2, 3}},
        {"", {0, 0, 0}},
        {"4294967295.4294967296.1", {4294967295U, 0, 1}},
        {"+1.+.2", {1, 0, 2}},
        {"1..3", {1, 0, 3}},
        {"1.2x.3", {1, 0, 3}},
        {"-1.2.3", {0, 0, 0}},
    };
    for (const auto& [text, triple] : cases) EXPECT_EQ(parse_version(text), triple) << text;

    EXPECT_TRUE(version_at_least("1.4.0", "1.3.9"));
    EXPECT_TRUE(version_at_least("1.4.0", "1.4.0"));
    EXPECT_TRUE(version_at_least("1.4", "1.4.0"));
    // The suffix is dropped before comparing, so a release candidate counts as the release itself.
    EXPECT_TRUE(version_at_least("2.0.0-rc.1", "2.0.0"));
    EXPECT_FALSE(version_at_least("1.4.0", "1.4.1"));
    EXPECT_FALSE(version_at_least("1.4.0", "2"));
    EXPECT_FALSE(version_at_least("v9.9.9", "0.10.0"));  // "v9" reads as 0
    EXPECT_TRUE(version_at_least("0.0.1", std::nullopt));  // nothing required
}

TEST(PluginDownload, ReleaseAddressThenMirror) {
    // The fields the addresses use: id, repo, version, asset, download_url.
    auto entry = [](std::string id, std::string repo, std::string version, std::optional<std::string> asset,
                    std::optional<std::string> download_url) {
        plugins::RegistryEntry e;
        e.id = std::move(id);
        e.repo = std::move(repo);
        e.version = std::move(version);
        e.asset = std::move(asset);
        e.download_url = std::move(download_url);
        return e;
    };
    // Default settings are used, so the expected addresses also pin the built-in release and
    // mirror hosts.
    auto sources_of = [](const plugins::RegistryEntry& e) { return plugin_download::candidate_urls(e, StoreSettings{}); };
    // Both prefixes end in "v" and the version is appended as written, so version "v2" gives a
    // mirror file ending in "-vv2.zip".
    const std::string release = "https://github.com/acme/lyrics-x/releases/download/v";
    const std::string mirror = "https://downloads.larkspin.app/plugins/lyrics-x/lyrics-x-v";
    struct Case {
        plugins::RegistryEntry entry;
        std::vector<std::string> urls;
    };
    // A download_url replaces the release address, and the mirror comes last. The mirror is left
    // out for an id with capitals and for versions such as "+1.0", ".1" or "1 0", while the
    // release address keeps those texts unchanged.
    const Case cases[] = {
        {entry("lyrics-x", "acme/lyrics-x", "1.0.0", std::nullopt, std::nullopt),
         {release + "1.0.0/lyrics-x-v1.0.0.zip", mirror + "1.0.0.zip"}},
        {entry("lyrics-x", "acme/lyrics-x", "1.0.0", "bundle.zip", std::nullopt),
         {release + "1.0.0/bundle.zip", mirror + "1.0.0.zip"}},
        {entry("lyrics-x", "acme/lyrics-x", "v2", std::nullopt, "https://cdn.example.com/x.zip"),
         {"https://cdn.example.com/x.zip", mirror + "v2.zip"}},
        // The registry may already point at the mirror: one address.
        {entry("lyrics-x", "acme/lyrics-x", "1.0.0", std::nullopt, mirror + "1.0.0.zip"),
         {mirror + "1.0.0.zip"}},
        {entry("Lyrics-X", "acme/x", "1.0.0", std::nullopt, std::nullopt),
         {"https://github.com/acme/x/releases/download/v1.0.0/Lyrics-X-v1.0.0.zip"}},
        {entry("lyrics-x", "acme/lyrics-x", "+1.0", std::nullopt, std::nullopt),
         {release + "+1.0/lyrics-x-v+1.0.zip"}},
        {entry("lyrics-x", "acme/lyrics-x", ".1", std::nullopt, std::nullopt),
         {release + ".1/lyrics-x-v.1.zip"}},
        {entry("lyrics-x", "acme/lyrics-x", "1 0", std::nullopt, std::nullopt),
         {release + "1 0/lyrics-x-v1 0.zip"}},
    };
    for (const auto& c : cases) {
        const auto urls = sources_of(c.entry);
        ASSERT_TRUE(urls) << c.entry.version;
        EXPECT_EQ(*urls, c.urls) << c.entry.id << " " << c.entry.version;
    }
    // An unsafe download_url refuses the whole entry: there is no fallback to the release address
    // or the mirror.
    for (const char* unsafe : {"http://cdn.example.com/x.zip", "https://127.0.0.1/x.zip", "https://192.168.1.2/x.zip",
                               "https://localhost/x.zip", "ftp://example.com/x.zip"}) {
        const auto refused = sources_of(entry("lyrics-x", "acme/lyrics-x", "1.0.0", std::nullopt, unsafe));
        ASSERT_FALSE(refused) << unsafe;
        EXPECT_EQ(refused.error().to_string(), "plugin lyrics-x: registry download_url is not a safe https URL");
    }
}

}  // namespace
}  // namespace larkspin::plugin_store

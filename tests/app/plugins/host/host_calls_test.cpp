// The host functions a plug-in calls, over a real data folder and installation
// folder: permissions, the state store's quota and lock, bundled files with
// their digests and the links that would lead out, options opened from their
// seal, the log record and the artist list.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/plugins/host/host_calls.hpp"
#include "app/plugins/plugin_config.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::plugins::host {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Opening the stream empties an existing file, so a second call replaces the content. The stream
// is a temporary that closes at the end of the statement, so the bytes are in the file before
// sha256sum or a host call reads it.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The digest as the sha256sum tool prints it.
std::string sha256sum_of(const fs::path& file) { return test::tool_output({"sha256sum", file.string()}).substr(0, 64); }

// Members are built in declaration order: tmp comes first because install, data and seal take
// their paths from it, and for the same reason it is destroyed last. A test adjusts manifest first
// and calls make_state() afterwards.
class HostCallsTest : public ::testing::Test {
protected:
    // No HTTP pattern is granted here. A test takes one of these permissions away to see the
    // refusal.
    HostCallsTest() {
        manifest.plugin.id = "tester";
        manifest.permissions.storage_read = true;
        manifest.permissions.storage_state = true;
        manifest.permissions.library_read_artists = true;
    }

    // Builds a separate state over the same two folders on each call, so a test can change a
    // permission and build again while the files written before stay in place. The list is taken
    // by value, which leaves a caller's own vector usable for later comparisons.
    HostState make_state(std::vector<HostArtist> artists = {}) {
        auto client = make_plugin_http_client();
        EXPECT_TRUE(client);
        auto built = build_host_state(manifest, HostStateInputs{install, data, std::move(artists), {}, std::move(*client)},
                                      seal);
        EXPECT_TRUE(built) << (built ? "" : built.error().display());
        return std::move(*built);
    }

    test::TempDir tmp;
    fs::path install = tmp.path() / "plugins" / "tester";
    fs::path data = tmp.path() / "plugin-data" / "tester";
    credential_store::ValueSeal seal{credential_store::CredentialStore::open(tmp.path() / "keys")};
    Manifest manifest;
};

TEST_F(HostCallsTest, StateKeysAreHashedAndCheckedAndNeedThePermission) {
    auto state = make_state();
    auto unwritten = read_state(state, "never-written");
    ASSERT_TRUE(unwritten) << unwritten.error();
    // A key without a value is a success holding nullopt, which keeps it apart from a refused or
    // failed read.
    EXPECT_EQ(*unwritten, std::nullopt);
    // Used as paths, the first key would leave the data folder and the second would need a
    // subfolder. As SHA-256 digests they become plain names of 64 hex digits.
    for (const std::string key : {"../x", "a/b", "plain"}) {
        ASSERT_TRUE(write_state(state, key, bytes_of("v:" + key))) << key;
        EXPECT_EQ(read_state(state, key).value_or(std::nullopt), std::optional(bytes_of("v:" + key)));
        // The key is written without a trailing newline, because the tool must digest exactly the
        // key's bytes to arrive at the stored file's name.
        write_text(tmp.path() / "key", key);
        EXPECT_TRUE(fs::is_regular_file(data / sha256sum_of(tmp.path() / "key"))) << key;
    }
    // This is where data / "../x" would have landed: one level up from plugin-data/tester.
    EXPECT_FALSE(fs::exists(tmp.path() / "plugin-data" / "x"));
    EXPECT_EQ(read_state(state, "").error(), "state key contains illegal character: \"\"");
    // The explicit length 3 keeps the zero byte and the "b" in the key; built from a plain
    // literal, the string would end after "a". The message shows the zero byte as \0.
    EXPECT_EQ(write_state(state, std::string("a\0b", 3), bytes_of("v")).error(),
              "state key contains illegal character: \"a\\0b\"");
    manifest.permissions.storage_state = false;
    auto denied = make_state();
    EXPECT_EQ(read_state(denied, "plain").error(), "permission denied: storage.state");
    EXPECT_EQ(write_state(denied, "plain", bytes_of("v")).error(), "permission denied: storage.state");
}

// Two halves of 5242880 bytes fill the cap of 10485760 exactly, so reaching the cap is allowed and
// the next byte decides.
TEST_F(HostCallsTest, QuotaCountsOtherValuesOnly) {
    auto state = make_state();
    const std::vector<std::uint8_t> half(kStateQuotaBytes / 2, 0x5A);
    ASSERT_TRUE(write_state(state, "one", half));
    ASSERT_TRUE(write_state(state, "two", half));
    // Files that are not values never count.
    write_text(data / "left-over.tmp", std::string(4096, 'x'));
    write_text(data / plugin_config::kOptionFileName, "{}");
    // An empty value adds 0 bytes, so it fits even into a full store.
    EXPECT_TRUE(write_state(state, "empty", {}));
    // The two halves, the empty value and one new byte make 10485760 + 0 + 1 = 10485761, one over
    // the cap.
    EXPECT_EQ(write_state(state, "more", bytes_of("x")).error(),
              "storage quota exceeded: would use 10485761 bytes (cap 10485760)");
    // The old value of the same key is left out of the sum: 5242880 for "one" plus 5242880 for the
    // new "two" is the cap again. Counting the old value as well would make it impossible to
    // rewrite a value in a full store.
    EXPECT_TRUE(write_state(state, "two", half)) << "replacing a value counts the new one only";
    // The refused write left no value behind under its key.
    EXPECT_EQ(read_state(state, "more").value_or(std::nullopt), std::optional<std::vector<std::uint8_t>>{});
}

TEST_F(HostCallsTest, ConcurrentWritersShareOneQuota) {
    auto state = make_state();
    // One value of 5242881 bytes fits, but two need 10485762 and do not. If the sum and the write
    // were not one step under a lock, several writers could see an empty store and all succeed.
    const std::vector<std::uint8_t> most(kStateQuotaBytes / 2 + 1, 0x11);
    std::vector<tl::expected<void, std::string>> outcomes(4);
    {
        // The writers are joined when this vector is destroyed at the closing brace, so the
        // outcomes are complete before they are counted. Each thread assigns its own element, and
        // the vector of outcomes never changes size meanwhile.
        std::vector<std::jthread> writers;
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            writers.emplace_back([&, i] { outcomes[i] = write_state(state, "key" + std::to_string(i), most); });
    }
    int stored = 0;
    for (const auto& outcome : outcomes) stored += outcome ? 1 : 0;
    // Which key wins depends on scheduling, so only the number of successes is checked.
    EXPECT_EQ(stored, 1);
}

TEST_F(HostCallsTest, AssetsAreDeclaredCheckedAndKeptInsideTheirFolder) {
    const fs::path assets = install / kAssetFolderName;
    write_text(assets / "ok.txt", "fine");
    write_text(assets / "img" / "logo.txt", "logo");
    write_text(assets / "changed.txt", "original");
    write_text(tmp.path() / "outside.txt", "secret");
    // The link's own path lies inside the asset folder; just its target is outside. A check of the
    // path text alone would let it through.
    fs::create_symlink(tmp.path() / "outside.txt", assets / "link.txt");
    // The digest has to be taken before the next write, so that the manifest describes content the
    // file no longer has.
    const std::string original_digest = sha256sum_of(assets / "changed.txt");
    write_text(assets / "changed.txt", "tampered");
    // The escaping paths are declared too, so that their refusal comes from the path check and not
    // from the missing declaration. Three steps up from the asset folder lead through tester and
    // plugins to tmp, where outside.txt does exist. An entry with nullopt has no digest to
    // compare.
    manifest.assets = {{"ok.txt", {}, sha256sum_of(assets / "ok.txt")},
                       {"img\\logo.txt", {}, std::nullopt},
                       {"changed.txt", {}, original_digest},
                       {"missing.txt", {}, std::nullopt},
                       {"link.txt", {}, std::nullopt},
                       {"../../../outside.txt", {}, std::nullopt},
                       {(tmp.path() / "outside.txt").string(), {}, std::nullopt}};
    auto state = make_state();
    EXPECT_EQ(read_asset(state, "ok.txt"), bytes_of("fine"));
    EXPECT_EQ(read_asset(state, "img\\logo.txt"), bytes_of("logo"));  // "\\" separates as "/" does
    EXPECT_EQ(read_asset(state, "changed.txt").error(), "asset hash mismatch (expected " + original_digest + ", got " +
                                                            sha256sum_of(assets / "changed.txt") + ")");
    EXPECT_EQ(read_asset(state, "missing.txt").error(), "asset io: No such file or directory");
    EXPECT_EQ(read_asset(state, "other.txt").error(), "asset not declared in manifest: other.txt");
    for (const auto& escaping : {std::string("link.txt"), std::string("../../../outside.txt"),
                                 (tmp.path() / "outside.txt").string()})
        EXPECT_EQ(read_asset(state, escaping).error(), "asset path tries to escape sandbox: " + escaping);

    manifest.permissions.storage_read = false;
    EXPECT_EQ(read_asset(make_state(), "ok.txt").error(), "permission denied: storage.read");
    manifest.permissions.storage_read = true;
    // With nothing declared the refusal is a different text from that for an undeclared name,
    // although ok.txt is still on disk.
    manifest.assets.clear();
    EXPECT_EQ(read_asset(make_state(), "ok.txt").error(), "plugin has no bundled assets");
}

TEST_F(HostCallsTest, SealedOptionsReachThePluginInPlainText) {
    // The third argument names the keys to seal, here the token but not the region. The same seal
    // goes into the state later, which is how get_option can open the value.
    ASSERT_TRUE(plugin_config::write(data, {{"token", "s3cret-value"}, {"region", "eu"}}, {"token"}, seal));
    std::ifstream file(data / plugin_config::kOptionFileName);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.find("s3cret-value"), std::string::npos) << stored;
    OptionDecl with_default;
    with_default.key = "unset";
    with_default.default_value = "shown-to-the-user";
    manifest.options = {with_default};
    auto state = make_state();
    EXPECT_EQ(get_option(state, "token"), "s3cret-value");
    EXPECT_EQ(get_option(state, "region"), "eu");
    // A declared default is not handed to the plug-in: an option without a stored value reads as
    // nullopt.
    EXPECT_EQ(get_option(state, "unset"), std::nullopt);
}

TEST_F(HostCallsTest, ArtistsAreListedUpToFiveHundred) {
    std::vector<HostArtist> artists;
    for (std::uint64_t i = 0; i < 600; ++i) artists.push_back({i, "A" + std::to_string(i), 1});
    auto state = make_state(artists);
    auto listed = list_artists(state, 1000);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 500u);
    // Of 600 artists the first 500 come back in their order, so the last one listed has index 499.
    EXPECT_EQ(listed->back(), artists[499]);
    // A limit of 0 means no artists, not an unlimited list.
    EXPECT_TRUE(list_artists(state, 0)->empty());
    EXPECT_EQ(list_artists(state, 2)->size(), 2u);
    manifest.permissions.library_read_artists = false;
    EXPECT_EQ(list_artists(make_state(artists), 5).error(), "permission denied: library.read_artists");
}

TEST_F(HostCallsTest, EmitWritesOneRecordWithThePluginId) {
    auto& capture = test::LogCapture::instance();
    auto state = make_state();
    emit(state, PluginLogLevel::Warn, "quota nearly used up");
    EXPECT_EQ(capture.count("larkspin_core::plugin::host_impl: quota nearly used up plugin=tester"), 1u)
        << capture.text();
}

TEST_F(HostCallsTest, AnInvalidPatternKeepsTheStoreFromBeingBuilt) {
    // The first pattern is valid and the second has a port above 65535. One bad pattern fails the
    // whole build instead of being dropped from the list.
    manifest.permissions.http = {"https://example.com/*", "https://example.com:99999/"};
    auto client = make_plugin_http_client();
    ASSERT_TRUE(client);
    auto built = build_host_state(manifest, HostStateInputs{install, data, {}, {}, std::move(*client)}, seal);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().display(), "invalid http allowlist pattern \"https://example.com:99999/\": bad port 99999");
}

}  // namespace
}  // namespace larkspin::plugins::host

// The plug-in store against a local HTTPS server: public-looking names mapped to
// 127.0.0.1, a CA of the test's own. The registry's fall-through and refusals,
// the installer's checks (each leaves the plug-ins folder as it was), archives
// whose entries try to leave the plug-in's folder, reinstalls, and the order
// that the per-plug-in locks give installs and uninstalls.
#include <fmt/format.h>
#include <sys/mount.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

#include "app/plugins/folders.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/plugins/plugin_store/install.hpp"
#include "app/plugins/plugin_store/install_archive.hpp"
#include "app/plugins/plugin_store/marketplace.hpp"
#include "app/plugins/plugin_store/registry_fetch.hpp"
#include "core/http/test_network.hpp"
#include "app/plugins/uninstall.hpp"
#include "app/preferences/offline.hpp"
#include "core/wire/codec.hpp"
#include "support/active_profile.hpp"
#include "support/byte_files.hpp"
#include "support/counting_listener.hpp"
#include "support/dirs.hpp"
#include "support/local_tls.hpp"
#include "support/log_capture.hpp"
#include "support/network_namespace.hpp"
#include "support/plugin_packages.hpp"
#include "support/wait.hpp"

namespace larkspin::plugin_store {
namespace {

namespace fs = std::filesystem;
using plugins::PluginFolders;

// Drives the store's listing, installs and an uninstall end to end against a Python HTTPS peer
// that serves a temporary www folder. The fixture makes certificates, starts the peer and points
// the store settings at it. Tests describe packages as values, publish() turns them into archives
// and a new registry.json, and install() fetches them back over HTTPS. Results are checked by
// comparing error texts and listings of the plug-ins folder. The peer must be running before
// addresses are built or hosts connected, and publish() must run before the install that reads its
// registry.
const char* const kHosts[] = {"registry.example.com", "releases.example.com", "mirror.example.com", "cdn.example.com"};

// Every path under `root`, links included, as `find` lists them.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing: the walk ends
    // and the set holds what was seen so far, which is nothing for a missing root. Links to
    // folders are listed but not entered.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        out.insert(fs::relative(it->path(), root).string());
    }
    return out;
}

std::string percent_encoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // isalnum is undefined for negative values, so a plain char above 127 has to be cast
        // first.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_') out += c;
        else out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return out;
}

// Owns the peer, its certificates, the name mapping and the store's state for one test. Fields are
// destroyed in reverse order, so the name mapping goes before the peer it points to.
class PluginStoreTest : public test::ActiveProfileTest {
protected:
    // The order matters: the www folder and certificates exist before the peer starts, and base()
    // and connect_hosts() both need the port that the peer got.
    void SetUp() override {
        test::ActiveProfileTest::SetUp();
        fs::create_directories(root());
        certs = test::make_test_certificates(tmp.path() / "certs", {std::begin(kHosts), std::end(kHosts)});
        ASSERT_TRUE(certs);
        peer = std::make_unique<test::PythonHttpsPeer>(root(), *certs);
        ASSERT_NE(peer->port(), 0);
        StoreSettings& s = services.store;
        // The first source answers 500 in each test that keeps these defaults, so even a plain
        // install has to fall through to the second source before it sees a registry.
        s.registry_sources = {base("registry") + "/status/500", base("registry") + "/file/registry.json",
                              base("registry") + "/file/registry.json", base("registry") + "/file/registry.json"};
        s.release_host = base("releases") + "/file/releases";
        s.mirror = base("mirror") + "/file/mirror";
        connect_hosts({});
        folders = plugins::folders_of(state->paths().plugin_paths());
        fs::create_directories(folders.plugins_dir);
        test::LogCapture::instance();
    }
    // The offline switch is not part of the fixture and outlives it. Resetting it here also covers
    // a test that an ASSERT ends while the switch is on; otherwise later tests would start
    // offline.
    void TearDown() override { offline::set_offline(false); }

    // Every client made from now on reaches the peer under the public-looking
    // names, and `extra` ("host:port:address") too.
    void connect_hosts(const std::vector<std::string>& extra) {
        // Assigning over the old object would build the new one first and destroy the old one
        // last. Resetting first ends the old override before the next begins.
        network.reset();
        http::TestNetwork seam;
        // Each entry covers one name on one port only, so the same name on another port is not
        // mapped to the peer.
        for (const char* host : kHosts) seam.resolve.push_back(fmt::format("{}:{}:127.0.0.1", host, peer->port()));
        seam.resolve.insert(seam.resolve.end(), extra.begin(), extra.end());
        seam.allow_loopback = true;
        seam.ca_file = certs->ca.string();
        network = std::make_unique<http::ScopedTestNetwork>(std::move(seam));
    }

    fs::path root() const { return tmp.path() / "www"; }
    std::string base(const std::string& host) const {
        return fmt::format("https://{}.example.com:{}", host, peer->port());
    }

    // An archive under www/releases/<repo>/releases/download/v<version>/<id>-v<version>.zip,
    // its entries `entries` plus, unless `bare`, the plug-in's manifest and component.
    struct Published {
        std::string id = "lyrics-x";
        std::string version = "1.0.0";
        std::string world = "larkspin:metadata/v2";
        std::optional<std::string> blake3;  // the pin; the component's own digest when none
        std::optional<std::string> download_url;
        std::optional<std::string> min_app_version;
        std::vector<std::uint8_t> component = test::component_bytes(4096);
        std::optional<std::string> manifest;
        // These go into the archive ahead of the manifest and component, in the order given.
        std::vector<test::ZipEntry> entries;
        bool bare = false;
    };
    // Mirrors the path of a release address below release_host. Version 1.0.0 of lyrics-x is
    // served as /file/releases/acme/lyrics-x/releases/download/v1.0.0/lyrics-x-v1.0.0.zip, so an
    // entry without a download_url finds its archive here.
    fs::path archive_path(const Published& p) const {
        return root() / "releases/acme" / p.id / "releases/download" / ("v" + p.version) / (p.id + "-v" + p.version + ".zip");
    }
    // Replaces the whole registry with just the given plug-ins. Archives from earlier calls stay
    // on disk unless id and version match, in which case they are rebuilt.
    void publish(const std::vector<Published>& plugins, std::uint32_t schema = 1) {
        std::string entries;
        for (const Published& p : plugins) {
            // The component is written beside www rather than in it, so the peer does not serve
            // it. The file is needed both for packing and for computing the digest.
            const fs::path component = tmp.path() / ("component-" + p.id + ".wasm");
            test::write_file(component, p.component);
            std::vector<test::ZipEntry> zip = p.entries;
            if (!p.bare) {
                zip.push_back(test::zip_text("manifest.toml", p.manifest.value_or(test::plugin_manifest(p.id, "Lyrics X", p.version, p.world))));
                zip.push_back(test::zip_file("plugin.wasm", component));
            }
            fs::create_directories(archive_path(p).parent_path());
            test::make_zip(archive_path(p), zip);
            plugins::RegistryEntry e;
            e.id = p.id;
            e.name = "Lyrics X";
            e.description = plugins::LocalizedString("Finds lyrics");
            e.author = "Ada";
            e.repo = "acme/" + p.id;
            e.world = p.world;
            e.version = p.version;
            // The default pin is the digest of the component file, not of the zip. It follows
            // whatever bytes a test puts in `component`, so a bad component still passes the
            // digest check and is refused by the check under test.
            e.blake3 = p.blake3.value_or(test::b3sum_of(component));
            e.download_url = p.download_url;
            e.min_app_version = p.min_app_version;
            if (!entries.empty()) entries += ",";
            entries += wire::to_json(e);
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test can fetch it. Doubled braces are literal braces to fmt.
        std::ofstream(root() / "registry.json") << fmt::format(R"({{"schema_version":{},"plugins":[{}]}})", schema, entries);
    }
    // Runs as app version 2.4.0, so a plug-in asking for 99.0.0 is too new.
    tl::expected<void, AppError> install(const std::string& id = "lyrics-x") {
        return install_plugin_from_registry(services, folders, id, "2.4.0");
    }

    std::optional<test::TestCertificates> certs;
    std::unique_ptr<test::PythonHttpsPeer> peer;
    std::unique_ptr<http::ScopedTestNetwork> network;
    plugins::PluginServices services;
    PluginFolders folders;
};

TEST_F(PluginStoreTest, ListingFallsThroughAFailingSourceAndMarksEntries) {
    Published plain;
    Published future;
    future.id = "future-x";
    future.min_app_version = "99.0.0";
    publish({plain, future});
    // The installed version "1.0" and the registry's "1.0.0" read as the same three numbers, yet
    // the listing below expects an update: the texts differ, and that is enough.
    test::write_plugin(folders.plugins_dir, "lyrics-x", test::plugin_manifest("lyrics-x", "L", "1.0"));
    test::write_plugin(folders.plugins_dir, "future-x", test::plugin_manifest("someone-else"));
    auto listed = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_TRUE(listed) << listed.error().to_string();
    ASSERT_EQ(listed->size(), 2U);
    // The whole JSON text is compared, so renaming, reordering or dropping a field in the listing
    // breaks this, as does a change in how an absent homepage is written.
    EXPECT_EQ(wire::to_json(listed->at(0)),
              R"({"id":"lyrics-x","name":"Lyrics X","description":"Finds lyrics","author":"Ada","repo":"acme/lyrics-x",)"
              R"("homepage":null,"world":"larkspin:metadata/v2","version":"1.0.0","http":[],"storageRead":false,)"
              R"("storageState":false,"libraryReadArtists":false,"tags":[],"official":false,"installed":true,)"
              R"("installedVersion":"1.0","updateAvailable":true,"compatible":true})");
    EXPECT_FALSE(listed->at(1).installed);  // a foreign manifest is not this plug-in
    EXPECT_FALSE(listed->at(1).compatible);
}

TEST_F(PluginStoreTest, RegistryFailuresAndOfflineMode) {
    services.store.registry_sources = {base("registry") + "/status/500", base("registry") + "/status/404"};
    auto all_failed = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_FALSE(all_failed);
    // When no source works, the error is that of the last one tried: the 404 is shown and the
    // earlier 500 is not.
    EXPECT_EQ(all_failed.error().to_string(), base("registry") + "/status/404: HTTP 404 Not Found");

    std::ofstream(root() / "bad.json") << R"({"plugins":[]})";
    // Has no plugins field either. The error expected below is about the version, so the version
    // has to be judged before the rest is decoded.
    std::ofstream(root() / "v2.json") << R"({"schema_version":2})";
    publish({Published{}});
    // A file that does not decode is passed over, but an unsupported schema version ends the
    // search: the third source is valid and still must not be used.
    services.store.registry_sources = {base("registry") + "/file/bad.json", base("registry") + "/file/v2.json",
                                       base("registry") + "/file/registry.json"};
    auto stopped = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().to_string(),
              "unsupported plugin-registry schema_version 2 (this build supports 1); update Larkspin");
    services.store.registry_sources = {base("registry") + "/file/bad.json"};
    EXPECT_TRUE(list_plugin_marketplace(services.store, folders, "2.4.0")
                    .error()
                    .to_string()
                    .starts_with(base("registry") + "/file/bad.json: decode failed: missing field `schema_version`"));

    offline::set_offline(true);
    auto counted = [&] {
        // The peer counts requests; "/requests" itself is not counted.
        auto c = http::Client::create(http::ClientOptions{});
        return c->fetch(http::Request{"GET", base("registry") + "/requests", {}, {}}, 100)->body;
    };
    // Takes the baseline with offline mode lifted for this one request, then switches it back on
    // before the store is called.
    const std::string seen = [&] {
        offline::set_offline(false);
        auto n = counted();
        offline::set_offline(true);
        return n;
    }();
    auto offline_list = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_FALSE(offline_list);
    // The listing's offline refusal carries an error code besides its text, so both are checked.
    const auto* coded = offline_list.error().as<AppError::Shown>();
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->kind, ErrorCode::OfflinePluginStore);
    EXPECT_EQ(offline_list.error().to_string(), "offline mode is on; the plugin store is unavailable");
    const auto offline_install = install();
    ASSERT_FALSE(offline_install);
    EXPECT_EQ(offline_install.error().to_string(), "offline mode is on; can't install plugins");
    EXPECT_EQ(counted(), seen);  // nothing reached the server
}

// The registry comes from outside servers: a redirect is followed only to a
// public https address, and a body past the cap fails that source like one that
// does not read; the next source is tried either way.
TEST_F(PluginStoreTest, RegistrySourcesRedirectOnlyToHttpsAndStayWithinTheCap) {
    publish({Published{}});
    const std::string served = base("registry") + "/file/registry.json";
    const std::string moved = base("registry") + "/goto?to=" + percent_encoded(base("cdn") + "/file/registry.json");
    // As the only source, it can succeed only if the redirect to the other host is followed.
    services.store.registry_sources = {moved};
    auto followed = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_TRUE(followed) << followed.error().to_string();
    EXPECT_EQ(followed->size(), 1U);

    const std::string plain_http = fmt::format("http://cdn.example.com:{}/file/registry.json", peer->port());
    const std::string downgraded = base("registry") + "/goto?to=" + percent_encoded(plain_http);
    services.store.registry_sources = {downgraded};
    auto refused = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_FALSE(refused);
    // The source is shown without its query.
    EXPECT_TRUE(refused.error().to_string().starts_with(base("registry") + "/goto: ")) << refused.error().to_string();
    EXPECT_NE(refused.error().to_string().find("unsafe redirect target"), std::string::npos)
        << refused.error().to_string();

    {
        // The inner scope closes the stream, so the file is complete before the peer serves it.
        std::ofstream big(root() / "big.json", std::ios::binary);
        // In full this is a valid, empty registry. The padding alone is as long as the cap, so the
        // surrounding JSON pushes the body past it, and only the cap can explain the failure.
        big << R"({"schema_version":1,"plugins":[],"pad":")" << std::string(kMaxRegistryBytes, 'x') << R"("})";
    }
    const std::string oversized = base("registry") + "/file/big.json";
    services.store.registry_sources = {oversized};
    auto capped = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_FALSE(capped);
    EXPECT_TRUE(capped.error().to_string().starts_with(oversized + ": decode failed: ")) << capped.error().to_string();
    // Puts both kinds of failure ahead of the good source, so neither may end the search.
    services.store.registry_sources = {oversized, downgraded, served};
    auto fell_through = list_plugin_marketplace(services.store, folders, "2.4.0");
    ASSERT_TRUE(fell_through) << fell_through.error().to_string();
    EXPECT_EQ(fell_through->size(), 1U);
}

TEST_F(PluginStoreTest, InstallsThenReinstallDropsFilesTheNewArchiveLacks) {
    Published first;
    // Covers a nested asset, a plain one, an entry for the folder itself and a file outside
    // assets. The tree expected below lacks README.md: besides the manifest and component, only
    // assets are unpacked.
    first.entries = {test::zip_text("assets/img/a.png", "A"), test::zip_text("assets/old.txt", "old"),
                     test::zip_text("assets/", ""), test::zip_text("README.md", "top")};
    publish({first});
    // A load failure left by an earlier copy must be cleared by a successful install, or the new
    // copy would still be reported as broken.
    services.load_failures.record("lyrics-x", tl::unexpected(plugins::PluginError{plugins::PluginError::WasmNotRegularFile{}}));
    ASSERT_TRUE(install()) << install().error().to_string();
    EXPECT_FALSE(services.load_failures.get("lyrics-x"));
    EXPECT_EQ(tree(folders.plugins_dir),
              (std::set<std::string>{"lyrics-x", "lyrics-x/manifest.toml", "lyrics-x/plugin.wasm", "lyrics-x/assets",
                                     "lyrics-x/assets/img", "lyrics-x/assets/img/a.png", "lyrics-x/assets/old.txt"}));
    EXPECT_EQ(test::read_file(folders.plugins_dir / "lyrics-x/plugin.wasm"), first.component);

    Published second;
    second.version = "1.1.0";
    // Backslashes in entry names count as separators, so this has to land in assets/img/b.png and
    // not in a file with backslashes in its name.
    second.entries = {test::zip_text("assets\\img\\b.png", "B")};
    publish({second});
    ASSERT_TRUE(install());
    // a.png and old.txt are gone: the new archive replaces the folder instead of being merged into
    // it.
    EXPECT_EQ(tree(folders.plugins_dir),
              (std::set<std::string>{"lyrics-x", "lyrics-x/manifest.toml", "lyrics-x/plugin.wasm", "lyrics-x/assets",
                                     "lyrics-x/assets/img", "lyrics-x/assets/img/b.png"}));
}

TEST_F(PluginStoreTest, EntriesThatTryToLeaveThePluginFolderAreSkipped) {
    Published p;
    // The name with a NUL in it needs an explicit length, since a plain C string would end at
    // "assets/a" and lose the climb that follows. The 21 bytes are the literal's 20 characters and
    // its terminator.
    p.entries = {test::zip_text("../x", "1"),           test::zip_text("assets/../../x", "2"),
                 test::zip_text("assets\\..\\..\\x", "3"), test::zip_text("/tmp/abs-x", "4"),
                 test::zip_text(std::string("assets/a\0/../../../x", 21), "5"),
                 test::zip_link("assets/link", "/etc/passwd"), test::zip_text("assets/ok.png", "ok")};
    publish({p});
    // Taken after publish(), so the archive, registry and component files are not counted as
    // written by the install.
    const auto outside_before = tree(tmp.path());
    ASSERT_TRUE(install()) << install().error().to_string();
    std::set<std::string> added;
    for (const auto& path : tree(tmp.path())) {
        if (!outside_before.contains(path)) added.insert(path);
    }
    for (const auto& path : added) EXPECT_TRUE(path.starts_with("data/plugins/lyrics-x")) << path;
    EXPECT_TRUE(fs::exists(folders.plugins_dir / "lyrics-x/assets/ok.png"));
    // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
    // target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.plugins_dir / "lyrics-x/assets/link")));
    for (const auto& path : tree(folders.plugins_dir)) {
        EXPECT_FALSE(fs::is_symlink(folders.plugins_dir / path)) << path;
    }
    // This path can lie outside the test's temporary folder, where the comparison of trees would
    // not notice it.
    EXPECT_FALSE(fs::exists("/tmp/abs-x"));
}

TEST_F(PluginStoreTest, RefusedArchivesLeaveThePluginsFolderAsItWas) {
    // An older copy is in place, so the comparison also shows that a refused update leaves the
    // existing install's files there.
    test::write_plugin(folders.plugins_dir, "lyrics-x", test::plugin_manifest("lyrics-x", "Old", "0.9.0"));
    struct Case {
        std::string name;
        Published plugin;
        std::string error;  // a part of the refusal
    };
    std::vector<Case> cases;
    {
        Published p;
        // The digest of an unrelated file: well formed as a pin, but wrong for this component.
        p.blake3 = test::b3sum_of(test::source_dir() / "tests/support/peers/make_zip.py");
        cases.push_back({"digest", p, "blake3 mismatch for lyrics-x: registry pins " + *p.blake3 + ", download is "});
    }
    {
        Published p;
        p.bare = true;
        // Both files are present, but one folder down. The installer looks for them at the top of
        // the archive and does not unwrap an enclosing folder.
        p.entries = {test::zip_text("top/manifest.toml", test::plugin_manifest("lyrics-x")),
                     test::zip_text("top/plugin.wasm", "x")};
        cases.push_back({"nested", p, "plugin zip missing plugin.wasm"});
    }
    {
        Published p;
        p.component = test::core_module_bytes();
        cases.push_back({"core module", p,
                         "lyrics-x 1.0.0: plugin.wasm is a core WebAssembly module, not a component, refusing to install \u2014 "});
    }
    {
        Published p;
        p.component = std::vector<std::uint8_t>(8, 0);
        cases.push_back({"zeros", p, "plugin.wasm is not a WebAssembly binary, refusing to install"});
    }
    {
        Published p;
        // 50 MiB is 52,428,800 bytes, so this is one byte too many.
        p.component = test::component_bytes(52'428'801);
        cases.push_back({"big component", p, "plugin.wasm exceeds 52428800 bytes \u2014 refusing"});
    }
    {
        Published p;
        // The text ends by opening a TOML comment, so the padding is part of that comment. The
        // manifest stays valid and only its size can be the reason for refusal.
        const std::string text = test::plugin_manifest("lyrics-x") + "# ";
        p.manifest = text + std::string(262'145 - text.size(), 'x');  // one byte over the cap
        cases.push_back({"big manifest", p, "manifest.toml exceeds 262144 bytes \u2014 refusing"});
    }
    {
        Published p;
        // Versions must match as text here: "1.0" is refused against "1.0.0" although both read as
        // 1, 0, 0.
        p.manifest = test::plugin_manifest("lyrics-x", "L", "1.0");
        cases.push_back({"version", p, "manifest version 1.0 does not match registry 1.0.0"});
    }
    {
        Published p;
        // Each asset is below the limit alone. Together they make 67,108,865 bytes, one more than
        // 64 MiB, so the limit has to apply to the running total.
        p.entries = {test::zip_sized("assets/a.bin", 40'000'000), test::zip_sized("assets/b.bin", 27'108'865)};
        cases.push_back({"assets", p, "plugin assets exceed 67108864 bytes \u2014 refusing"});
    }
    {
        // An asset that cannot be written: a file stands where its folder must go.
        Published p;
        p.entries = {test::zip_text("assets/a", "file"), test::zip_text("assets/a/b.png", "x")};
        cases.push_back({"unwritable asset", p, "io error: "});
    }
    {
        Published p;
        // The size is declared up front, one byte over the limit, and the refusal can name it.
        p.download_url = base("releases") + "/bytes/67108865";
        cases.push_back({"declared download", p, "/bytes/67108865: 67108865 bytes, more than 67108864 \u2014 refusing; download "});
    }
    {
        Published p;
        // A chunked reply declares no length, so the limit can only be noticed while bytes arrive,
        // and the message gives no total.
        p.download_url = base("releases") + "/chunked/67108865";
        cases.push_back({"chunked download", p, "/chunked/67108865: more than 67108864 bytes \u2014 refusing"});
    }
    {
        Published p;
        p.download_url = base("releases") + "/drop/registry.json";
        cases.push_back({"short body", p, "/drop/registry.json: "});
    }
    {
        Published p;
        p.download_url = "https://192.168.0.1/x.zip";
        cases.push_back({"private download_url", p, "plugin lyrics-x: registry download_url is not a safe https URL"});
    }
    const auto before = tree(folders.plugins_dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites files under www and the component only, so the listing taken before the loop
        // stays valid for each case.
        publish({c.plugin});
        const auto refused = install();
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().to_string().find(c.error), std::string::npos) << refused.error().to_string();
        EXPECT_EQ(tree(folders.plugins_dir), before);  // no staging folder either
    }
    // This id is not in the registry either, yet the answer differs from the one for "absent"
    // below: the check for built-in plug-ins wins over the lookup.
    const auto builtin = install("web-radio");
    EXPECT_EQ(builtin.error().to_string(), "web-radio: ships with Larkspin and can't be installed from the store");
    EXPECT_EQ(install("absent").error().to_string(), "plugin not in registry: absent");
    Published future;
    future.min_app_version = "99.0.0";
    publish({future});
    EXPECT_EQ(install().error().to_string(), "Lyrics X requires Larkspin 99.0.0 or newer (you have 2.4.0)");
}

TEST_F(PluginStoreTest, APackageTheDiskHasNoRoomForIsRefusedBeforeStaging) {
    // The plug-in folder on a 1 MiB file system of its own.
    if (::mount("tmpfs", folders.plugins_dir.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs mount here";
    // Unmounts on each way out, including a failed ASSERT, so the temporary folder can be removed
    // afterwards. MNT_DETACH works even while something in the mount is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folders.plugins_dir};
    Published p;
    // 4 MiB unpacked against a 1 MiB file system. The compressed archive would fit, so the check
    // has to use the unpacked sizes.
    p.entries = {test::zip_sized("assets/big.bin", 4 * 1024 * 1024)};  // a few kilobytes compressed
    publish({p});
    const auto refused = install();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().to_string().starts_with("plugin package needs ")) << refused.error().to_string();
    EXPECT_NE(refused.error().to_string().find(" but " + folders.plugins_dir.string() + " has only "), std::string::npos);
    // The new file system started out empty, so even a leftover staging folder would show.
    EXPECT_TRUE(tree(folders.plugins_dir).empty());
}

TEST_F(PluginStoreTest, ARedirectToHttpFailsThatSourceAndTheMirrorServes) {
    Published p;
    // Publishing once builds the archive to copy to the mirror. The second call below repeats it
    // with a download_url in the registry entry.
    publish({p});
    fs::create_directories(root() / "mirror/lyrics-x");
    fs::copy_file(archive_path(p), root() / "mirror/lyrics-x/lyrics-x-v1.0.0.zip");
    p.download_url = base("releases") + "/goto?to=" + percent_encoded("http://cdn.example.com/x.zip");
    publish({p});
    auto& log = test::LogCapture::instance();
    // Other tests may have logged the same line, so only the increase is compared.
    const std::size_t before = log.count("plugin archive download failed, trying the next source");
    ASSERT_TRUE(install()) << install().error().to_string();
    // Exactly one failure: a download_url takes the place of the release address, which leaves the
    // mirror as the next source.
    EXPECT_EQ(log.count("plugin archive download failed, trying the next source"), before + 1);
    EXPECT_NE(log.text().find("unsafe redirect target"), std::string::npos);
}

TEST_F(PluginStoreTest, PrivateRedirectTargetsAreNeverReached) {
    // The suite named here skips itself outside a network namespace, so this is the test that gets
    // it run inside one.
    test::expect_passed_in_network_namespace("PluginStoreInNamespace.*", 1);
}

class PluginStoreInNamespace : public PluginStoreTest {
protected:
    void SetUp() override {
        // Skipping here returns before the base setup, so the peer and certificates are never
        // made. TearDown still runs, and it only resets the offline switch.
        if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
        // Gives the loopback device a private address, so that a connection which got through
        // would really reach the listener instead of failing for lack of a route.
        ASSERT_EQ(std::system("ip link set lo up && ip addr add 192.168.0.1/24 dev lo"), 0);
        PluginStoreTest::SetUp();
    }
};

TEST_F(PluginStoreInNamespace, RedirectToAPrivateAddressFallsBackToTheMirror) {
    test::CountingListener listener;
    ASSERT_NE(listener.port(), 0);
    // Rebuilds the whole mapping with one more name. private.example.com looks public and leads to
    // 192.168.0.1.
    connect_hosts({fmt::format("private.example.com:{}:192.168.0.1", listener.port())});
    Published p;
    publish({p});
    fs::create_directories(root() / "mirror/lyrics-x");
    fs::copy_file(archive_path(p), root() / "mirror/lyrics-x/lyrics-x-v1.0.0.zip");
    // The first target shows its private address in the URL. The second shows it only once the
    // name is resolved, so checking the URL text alone would let it through.
    for (const std::string& target : {fmt::format("https://192.168.0.1:{}/x.zip", listener.port()),
                                     fmt::format("https://private.example.com:{}/x.zip", listener.port())}) {
        SCOPED_TRACE(target);
        p.download_url = base("releases") + "/goto?to=" + percent_encoded(target);
        publish({p});
        ASSERT_TRUE(install()) << install().error().to_string();
        EXPECT_EQ(listener.take_connections(), 0);
    }
    // The control: the same private address is reached when the guard is off.
    p.download_url = fmt::format("https://private.example.com:{}/x.zip", listener.port());
    http::ClientOptions open;
    // Only the connection matters, not a reply, and the result is discarded. Short timeouts keep
    // the control from stalling the test.
    open.connect_timeout = std::chrono::milliseconds(500);
    open.wait_timeout = std::chrono::milliseconds(500);
    (void)http::Client::create(open)->send(http::Request{"GET", *p.download_url, {}, {}});
    EXPECT_EQ(listener.take_connections(), 1);
}

TEST_F(PluginStoreTest, LocksSerialiseOneIdAndLetTwoIdsOverlap) {
    Published a;
    Published b;
    b.id = "other-x";
    publish({a, b});
    // Installs of two ids overlap: "other-x" completes while "lyrics-x" is held.
    {
        // If both ids shared one lock, the install below would wait for this very thread and never
        // return.
        const auto held = services.locks.lock_plugin("lyrics-x");
        ASSERT_TRUE(install("other-x"));
    }
    auto lock = services.locks.lock_host("lyrics-x");
    // Declared outside the block that holds the lock: a future from std::async waits for its task
    // when destroyed. If an ASSERT leaves the block early, the lock is released first and the
    // tasks can finish; declared inside, they would wait for each other forever.
    std::future<tl::expected<void, AppError>> installing;
    std::future<tl::expected<void, AppError>> installing_again;
    std::future<tl::expected<void, AppError>> uninstalling;
    {
        const plugins::PluginLocks::Guard held(lock);
        // Both installs of one id download, then wait for the lock in turn.
        installing = std::async(std::launch::async, [&] { return install(); });
        // Waiting until the first install is queued fixes the order before the next starts. The
        // long limit allows for the download, which happens before the lock is requested.
        ASSERT_TRUE(test::wait_until([&] { return lock->waiters() == 1; }, std::chrono::seconds(30)));
        installing_again = std::async(std::launch::async, [&] { return install(); });
        ASSERT_TRUE(test::wait_until([&] { return lock->waiters() == 2; }, std::chrono::seconds(30)));
        // An uninstall of the same id queues behind them.
        uninstalling = std::async(std::launch::async, [&] {
            return plugins::uninstall_plugin(services, state->app_pool(), folders, "lyrics-x", plugins::StreamStop{});
        });
        // The final state depends on the queue being served in order: an uninstall that overtook
        // either install would leave the folder there at the end.
        ASSERT_TRUE(test::wait_until([&] { return lock->waiters() == 3; }));
        EXPECT_FALSE(fs::exists(folders.plugins_dir / "lyrics-x"));
    }
    ASSERT_TRUE(installing.get());
    ASSERT_TRUE(installing_again.get());
    ASSERT_TRUE(uninstalling.get());
    // The uninstall ran after the install it waited for.
    EXPECT_FALSE(fs::exists(folders.plugins_dir / "lyrics-x"));
    EXPECT_TRUE(fs::exists(folders.plugins_dir / "other-x/plugin.wasm"));
}

}  // namespace
}  // namespace larkspin::plugin_store

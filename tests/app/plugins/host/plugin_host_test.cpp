// The plug-in runtime over the committed test plug-ins, each installed with a
// manifest in a temporary plug-ins folder: the worlds' answers beside the
// reference host's, the load failures and their record, the instantiation and
// host texts, the host interfaces reached from a real component (with a real
// server on 127.0.0.1), concurrent calls and the enricher seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <thread>

#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/plugin_config.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/plugins/world_types.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/byte_files.hpp"
#include "support/dirs.hpp"
#include "support/http_peers.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_fixtures.hpp"
#include "support/plugin_packages.hpp"
#include "support/plugin_toolchain.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin::plugins::host::plugin_host_test {
namespace {

namespace fs = std::filesystem;
using Kind = PluginCallError::Kind;

std::vector<std::uint8_t> fixture(const std::string& name) { return test::plugin_fixture(name); }

// A call's outcome in the reference host's form: {"ok": value} or {"err": text},
// keys camel-cased.
template <class T>
wire::Value outcome_of(const tl::expected<T, PluginCallError>& outcome) {
    std::string json;
    if (outcome) {
        json = R"({"ok":)" + wire::to_json(*outcome) + "}";
    } else {
        // Only a plug-in's own error has a counterpart in the reference answers. Any other kind
        // means that the host failed, and is reported here with its message before the comparison.
        EXPECT_EQ(outcome.error().kind, Kind::Plugin) << outcome.error().message;
        // The text field is the plug-in's words without the "plugin: " that message puts before
        // them. Encoding it through to_json also escapes quotes and line breaks, so the assembled
        // text stays valid JSON.
        json = R"({"err":)" + wire::to_json(outcome.error().text) + "}";
    }
    auto parsed = wire::Value::parse(json);
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? test::camel_case_keys(*parsed) : wire::Value();
}

// The digest as the sha256sum tool prints it.
std::string sha256_of(const fs::path& file) { return test::tool_output({"sha256sum", file.string()}).substr(0, 64); }

// The members are public because the load failure cases reach them through a reference to this
// class from lambdas. Their order matters as well: folders and seal take their paths from tmp, and
// host is declared last so that it is destroyed before what it uses.
class PluginHostTest : public ::testing::Test {
public:
    void SetUp() override { host = make_host(kPluginLimits, {}); }

    // Makes a further host with its own limits and epoch source. It shares the services, the seal
    // and the folders with the fixture's host, so a plug-in installed once can be called through
    // both of them.
    std::shared_ptr<PluginHost> make_host(wasm::RuntimeLimits limits, wasm::EpochSource epoch) {
        PluginHostSetup setup;
        setup.limits = limits;
        // The flag is read whenever the host asks, so a test can switch offline mode on a host
        // that already exists. The function holds a pointer to the fixture, which must therefore
        // outlive the host.
        setup.offline = [this] { return offline.load(); };
        setup.epoch = std::move(epoch);
        setup.services = services;
        setup.seal = seal;
        setup.folders = folders;
        auto made = PluginHost::create(std::move(setup));
        EXPECT_TRUE(made) << made.error().to_string();
        return made ? *made : nullptr;
    }

    // Installs `wasm` as the plug-in `id` of `world`; `extra` goes into the manifest.
    void install(const std::string& id, const std::string& world, std::optional<std::vector<std::uint8_t>> wasm,
                 const std::string& extra = "") {
        // With nullopt for the bytes no plugin.wasm is written, which leaves room for a test to
        // put something else in its place. The text in extra is TOML that follows the usual
        // manifest, so it can add sections such as [permissions].
        test::write_plugin(folders.plugins_dir, id, test::plugin_manifest(id, "Plug", "1.0.0", world, extra),
                           std::move(wasm));
    }
    void install_source(const std::string& id, const std::string& fixture_name, const std::string& extra = "") {
        install(id, std::string(kSourceWorld), fixture(fixture_name), extra);
    }
    // The id is fixed to "ui" because render() calls the plug-in by that name. Installing again
    // replaces the manifest, which is how a test takes permissions away from the same plug-in.
    void install_ui(const std::string& extra) {
        install("ui", std::string(kUiWorld), fixture("extension_tools"), extra);
    }

    // The extension fixture treats the path as a command: "artists:1" lists artists,
    // "option:token" reads an option, "send:" makes a request, and "trap" and "spin" misbehave. A
    // path it does not know comes back unchanged. This gives tests one way to reach the host
    // interfaces.
    tl::expected<std::string, PluginCallError> render(const std::string& path, std::vector<HostArtist> artists = {}) {
        return host->call_ui_render(folders, "ui", path, std::move(artists));
    }

    // The source world's table of calls into the installed plug-in `id`, against a
    // reference host's answers.
    void expect_source_answers(const std::string& id, const wire::Value& answers) {
        // Successes and errors are compared alike, since outcome_of turns both into the form used
        // by the reference answers.
        EXPECT_EQ(outcome_of(host->call_list_entries(folders, id)), answers["source"]["list-entries"]);
        // The queries double as keys into the answers. They cover an empty string, accents and an
        // emoji that takes four bytes in UTF-8, so strings must cross into the component and back
        // unharmed.
        for (const std::string query : {"Sigur Rós", "", "empty", "auth", "日本語 🎵"})
            EXPECT_EQ(outcome_of(host->call_resolve(folders, id, query)), answers["source"]["resolve"][query]) << query;
        for (const std::string track : {"t1", "t2"})
            EXPECT_EQ(outcome_of(host->call_stream_url(folders, id, track)), answers["source"]["stream-url"][track])
                << track;
    }

    test::TempDir tmp;
    PluginFolders folders{tmp.path() / "plugins", std::nullopt, tmp.path() / "plugin-data"};
    std::shared_ptr<PluginServices> services = std::make_shared<PluginServices>();
    std::shared_ptr<credential_store::ValueSeal> seal = std::make_shared<credential_store::ValueSeal>(
        credential_store::CredentialStore::open(tmp.path() / "keys"));
    std::atomic<bool> offline{false};
    std::shared_ptr<PluginHost> host;
};

TEST_F(PluginHostTest, SourceAndCanvasAnswerAsTheReferenceHost) {
    install_source("src", "source");
    const wire::Value answers = test::plugin_reference_answers();
    expect_source_answers("src", answers);

    install("art", "larkspin:canvas/v1", fixture("canvas"));
    const auto with = host->call_track_canvas(folders, "art", {"Artist", "Title", "Album", 215000});
    ASSERT_TRUE(with) << with.error().message;
    ASSERT_TRUE(*with);
    const wire::Value& expected = answers["canvas"]["with duration"]["ok"];
    EXPECT_EQ(wire::Value((*with)->url), expected["url"]);
    EXPECT_EQ(wire::Value((*with)->entity_id.value_or("")), expected["entityId"]);
    // This checks the reference itself, so that the nullopt expected below is known to be the
    // reference host's answer too.
    EXPECT_TRUE(answers["canvas"]["without duration"]["ok"].is_null());
    const auto without = host->call_track_canvas(folders, "art", {"Artist", "Title", std::nullopt, std::nullopt});
    ASSERT_TRUE(without) << without.error().message;
    // No canvas is a successful call with an empty answer, not an error.
    EXPECT_EQ(*without, std::nullopt);

    // The plug-in's own error is its words after "plugin: ", the kind that
    // the attention handling looks at.
    const auto refused = host->call_resolve(folders, "src", "auth");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::Plugin);
    // The message is the plug-in's text with "plugin: " before it; outcome_of compares the same
    // text without that prefix.
    EXPECT_EQ(refused.error().message, "plugin: auth-required: sign in again");
}

TEST_F(PluginHostTest, EnrichersAnswerAlbumsAndLyricsAsTheReferenceHostInTheirVersion) {
    namespace world = metadata_world;
    const wire::Value answers = test::plugin_reference_answers();
    for (const auto& [fixture_name, version] :
         {std::pair{"metadata_v3", 2}, std::pair{"metadata_v2", 1}, std::pair{"metadata_v1", 0}}) {
        std::string id = fixture_name;
        // The id is the fixture's name with hyphens, for example metadata_v3 becomes metadata-v3.
        // The reference answers are still looked up under the name with the underscore.
        std::replace(id.begin(), id.end(), '_', '-');
        install(id, std::string(world::kVersions[version].world), fixture(fixture_name));
        // The world for the manifest and the interface for the call come from the same row of
        // kVersions, so they cannot drift apart. Index 2 belongs to the metadata_v3 fixture and
        // index 0 to metadata_v1.
        const std::string_view interface_name = world::kVersions[version].interface_name;
        const wire::Value& expected = answers[fixture_name];
        for (const std::string album : {"Ágætis byrjun", "unknown"}) {
            EXPECT_EQ(outcome_of(host->call_album_info(folders, id, interface_name, {"Sigur Rós", album})),
                      expected["album-info"][album])
                << id << " " << album;
        }
        // Nothing asks version 1.1.0 for its lyrics.
        if (version == 0) continue;
        struct Case {
            std::string title;
            std::optional<std::string> album;
            std::optional<std::uint32_t> duration_ms;
        };
        // The title selects the expected answer. The cases run with and without the optional album
        // and duration.
        for (const Case& c : {Case{"Sång", "Album", 215000}, Case{"Song", {}, {}}, Case{"none", {}, {}},
                              Case{"auth", {}, {}}}) {
            // The type held by the query selects the interface: the newest version takes a whole
            // track record, the one before it just artist and title. A query of the wrong type
            // would ask for an interface that the plug-in does not export, as the check after the
            // loop shows.
            const LyricsQuery query = version == 2 ? LyricsQuery(world::TrackQuery{"A", c.title, c.album,
                                                                                   c.duration_ms, std::nullopt})
                                                   : LyricsQuery(world::LyricsArgsV2{"A", c.title});
            EXPECT_EQ(outcome_of(host->call_lyrics(folders, id, query)), expected["lyrics"][c.title])
                << id << " " << c.title;
        }
    }
    // A version 2 plug-in asked as version 3 does not export that interface.
    EXPECT_EQ(host->call_lyrics(folders, "metadata-v2", world::TrackQuery{"A", "Song", {}, {}, {}}).error().message,
              "instantiate: no exported instance named `larkspin:metadata/enricher@3.0.0`");

    // The look-ups' JSON: the lyrics or null, the album's record.
    const auto json = host->call_enricher({"metadata-v3", std::string(world::kVersions[2].interface_name), "lyrics",
                                           wire::to_json(world::LyricsArgsV3{{"A", "none", {}, {}, {}}})});
    // The fallback "?" is not valid JSON, so a failed call cannot be mistaken for the answer null.
    EXPECT_EQ(json.value_or("?"), "null");
    const auto album_json = host->call_enricher({"metadata-v2", std::string(world::kVersions[1].interface_name),
                                                 "album-info", wire::to_json(world::AlbumInfoArgs{"A", "B"})});
    ASSERT_TRUE(album_json) << album_json.error().message;
    const auto album = wire::from_json<std::optional<world::AlbumInfo>>(*album_json);
    // There are two layers to check: whether the JSON could be read, and whether it held a record
    // or null.
    ASSERT_TRUE(album && *album) << *album_json;
    // The fixture answers with the album's name as the description, which shows that the second
    // argument arrived in its place.
    EXPECT_EQ((*album)->description, "B");
    EXPECT_EQ((*album)->motion_cover_url, "https://example.org/motion.mp4");
}

// The same plug-in in JavaScript, componentized for this build: 12 MB of nested
// components over most of WASI, read and compiled afresh for each of the calls.
TEST_F(PluginHostTest, TheJavaScriptSourcePluginAnswersAsTheReferenceHost) {
    auto plugin = test::js_source_plugin();
    // Building the component depends on tools outside the test, so its error is shown before
    // anything is installed.
    ASSERT_TRUE(plugin) << plugin.error();
    install("js", std::string(kSourceWorld), test::read_file(plugin->component));
    // The expected answers come with the component from its own file and not from the table that
    // the other fixtures use.
    expect_source_answers("js", test::plugin_answers_in(plugin->answers));
}

TEST_F(PluginHostTest, AWasiPluginPrintsIntoNothingAndFindsNoFile) {
    install_source("libc", "source_wasi");
    const auto tracks = host->call_resolve(folders, "libc", "Sigur Rós");
    ASSERT_TRUE(tracks) << tracks.error().message;
    ASSERT_EQ(tracks->size(), 1u);
    // The title repeats the query, so the plug-in ran to its end with the host's WASI functions in
    // place.
    EXPECT_EQ(tracks->front().title, "Sigur Rós");
}

TEST_F(PluginHostTest, LoadFailuresAreRecordedWithTheirCodeAndCleared) {
    // The text after the dash is not compared for this case, so just the fixed start is kept here.
    const std::string core_hint = "plugin.wasm is a core WebAssembly module, not a component \u2014 ";
    struct Case {
        // Also the folder's name and the id that the call uses. In the "bar" case it differs on
        // purpose from the id inside the manifest.
        std::string id;
        std::function<void(PluginHostTest&)> install;
        std::string code;
        std::string message;  // the whole message, or its start when it ends with "\u2014 "
    };
    // 52428800 bytes are 50 MiB, and the first case is one byte over. The "short" case has 7 bytes
    // where a WebAssembly header needs 8, four for the magic and four for the version. The cases
    // end in different codes because they fail at different steps, from reading the file to
    // comparing the manifest.
    const std::vector<Case> cases = {
        {"big", [](auto& t) { t.install("big", "larkspin:source/v1", test::component_bytes(52'428'801)); },
         "too-large", "plugin.wasm too large: at least 52428801 bytes (max 52428800)"},
        {"dir",
         [](auto& t) {
             t.install("dir", "larkspin:source/v1", std::nullopt);
             // The name exists but is a folder, which must be reported as such and not as a
             // missing file.
             fs::create_directories(t.folders.plugins_dir / "dir" / "plugin.wasm");
         },
         "unreadable", "plugin.wasm is not a regular file"},
        {"core", [](auto& t) { t.install("core", "larkspin:canvas/v1", fixture("core_module")); },
         "not-a-component", core_hint},
        {"short",
         [](auto& t) { t.install("short", "larkspin:source/v1", std::vector<std::uint8_t>{0, 0x61, 0x73, 0x6D, 1, 0, 0}); },
         "not-a-component",
         "plugin.wasm is not a WebAssembly binary \u2014 the host cannot load this file; the download may be "
         "incomplete, or the wrong asset may have been published under this name"},
        {"bar",
         [](auto& t) {
             test::write_plugin(t.folders.plugins_dir, "bar", test::plugin_manifest("foo"), fixture("source"));
         },
         "manifest", "manifest plugin.id foo does not match install dir bar \u2014 refusing to load"},
    };
    for (const Case& c : cases) {
        c.install(*this);
        const std::string& id = c.id;
        // No separate load comes before this: the first call reads the file, and the failure is
        // returned by the call as well as recorded.
        const auto failed = host->call_list_entries(folders, id);
        ASSERT_FALSE(failed) << c.id;
        EXPECT_EQ(failed.error().kind, Kind::Runtime) << c.id;
        const auto record = host->load_failure(id);
        ASSERT_TRUE(record) << c.id;
        // The code is compared in its JSON form, quotes included, because that is the spelling a
        // reader of the record receives.
        EXPECT_EQ(wire::to_json(record->code), "\"" + c.code + "\"") << c.id;
        if (c.message.ends_with("\u2014 ")) {
            EXPECT_TRUE(record->detail.starts_with(c.message)) << record->detail;
        } else {
            EXPECT_EQ(record->detail, c.message) << c.id;
        }
        // The caller and the record get the same detail; the call's message adds only the prefix
        // for its kind.
        EXPECT_EQ(failed.error().message, "runtime: " + record->detail) << c.id;
    }
}

TEST_F(PluginHostTest, TheSizeLimitItselfPassesAndACorruptComponentFailsToCompile) {
    // Exactly 50 MiB is still allowed. The file then goes on to the engine, which refuses its
    // content, so the error expected below is no longer the one about size.
    install("edge", "larkspin:source/v1", test::component_bytes(52'428'800));
    const auto failed = host->call_list_entries(folders, "edge");
    ASSERT_FALSE(failed);
    const auto record = host->load_failure("edge");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->code, PluginFailureCode::LoadFailed);
    EXPECT_TRUE(record->detail.starts_with("wasm engine: ")) << record->detail;

    // A good load after a failed one leaves no record; a clear removes one.
    auto truncated = fixture("source");
    // The first half keeps the header, so the file still passes as a component and fails only when
    // the engine reads the rest.
    truncated.resize(truncated.size() / 2);
    install_source("src", "source");
    // Replaces just the component; the manifest written by the install stays valid.
    test::write_file(folders.plugins_dir / "src" / "plugin.wasm", truncated);
    EXPECT_FALSE(host->load_plugin(folders, "src"));
    ASSERT_TRUE(host->load_failure("src"));
    EXPECT_EQ(host->load_failure("src")->code, PluginFailureCode::LoadFailed);
    install_source("src", "source");
    EXPECT_TRUE(host->load_plugin(folders, "src"));
    // The successful load removed the earlier record by itself, without a call to
    // clear_load_failure.
    EXPECT_EQ(host->load_failure("src"), std::nullopt);
    // A component whose one core module is no valid module (its type section
    // stops short) fails to load, before anything instantiates it.
    const std::vector<std::uint8_t> bad_module = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01};
    // Eight bytes are the bare component header. The section appended below is the component's
    // whole content.
    auto bad_core = test::component_bytes(8);
    bad_core.push_back(0x01);  // core module section
    // A section's length is a LEB128 number. The module has 11 bytes, which is below 128, so one
    // byte holds it. A longer module would need a longer encoding here.
    bad_core.push_back(static_cast<std::uint8_t>(bad_module.size()));
    bad_core.insert(bad_core.end(), bad_module.begin(), bad_module.end());
    install("badcore", "larkspin:source/v1", bad_core);
    const auto refused = host->call_list_entries(folders, "badcore");
    ASSERT_FALSE(refused);
    // Runtime and not Instantiate: the broken module is found while the component is loaded.
    EXPECT_EQ(refused.error().kind, Kind::Runtime) << refused.error().message;
    ASSERT_TRUE(host->load_failure("badcore"));
    EXPECT_EQ(host->load_failure("badcore")->code, PluginFailureCode::LoadFailed);
    EXPECT_TRUE(host->load_failure("badcore")->detail.starts_with("wasm engine: ")) << host->load_failure("badcore")->detail;

    // The record of "edge" is still there, since loading other plug-ins touches only their own
    // records.
    host->clear_load_failure("edge");
    EXPECT_EQ(host->load_failure("edge"), std::nullopt);
    // The record is the one of the services the commands read.
    EXPECT_FALSE(host->load_plugin(folders, "missing"));
    // Nothing was ever installed under this id, and the failure is still recorded. It is read
    // through the services here to show that the host keeps no second list.
    EXPECT_TRUE(services->load_failures.get("missing"));
}

TEST_F(PluginHostTest, ComponentsThatDoNotMatchTheirWorldFailToInstantiate) {
    struct Case {
        std::string fixture;
        std::string world;
        std::string message;  // whole, or its start when it ends with ": "
    };
    // The first fixture has the interface but lacks one function, the second lacks the whole
    // interface, and the texts tell these apart. For the others just the kind's prefix is fixed.
    const std::vector<Case> cases = {
        {"source_no_stream_url", "larkspin:source/v1",
         "instantiate: instance export `larkspin:source/provider@1.0.0` does not have export `stream-url`"},
        {"canvas", "larkspin:source/v1", "instantiate: no exported instance named `larkspin:source/provider@1.0.0`"},
        {"source_u64", "larkspin:source/v1", "instantiate: "},
        {"source_swapped", "larkspin:source/v1", "instantiate: "},
        // It imports an interface that the host does not provide.
        {"source_http", "larkspin:source/v1", "instantiate: "},
    };
    for (const Case& c : cases) {
        std::string id = c.fixture;
        std::replace(id.begin(), id.end(), '_', '-');
        install(id, c.world, fixture(c.fixture));
        // The component loads without trouble here; the mismatch shows when the call instantiates
        // it for the world's interface.
        const auto failed = host->call_list_entries(folders, id);
        ASSERT_FALSE(failed) << c.fixture;
        EXPECT_EQ(failed.error().kind, Kind::Instantiate) << c.fixture;
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(failed.error().message.starts_with(c.message)) << failed.error().message;
        } else {
            EXPECT_EQ(failed.error().message, c.message);
        }
        // Instantiation failures are no load failures.
        EXPECT_EQ(host->load_failure(id), std::nullopt) << c.fixture;
    }
}

TEST_F(PluginHostTest, AnInvalidAllowlistPatternFailsEveryCallButIsNoLoadFailure) {
    // The first pattern is valid, so the failure must name the second one.
    install_source("src", "source", "[permissions]\nhttp = [\"https://example.org/**\", \"ftp://example.org/\"]\n");
    const auto failed = host->call_list_entries(folders, "src");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::Runtime);
    // The part after "runtime: host: " is the text of the failed host state, which is built from
    // the manifest's permissions.
    EXPECT_EQ(failed.error().message,
              "runtime: host: invalid http allowlist pattern \"ftp://example.org/\": scheme ftp is not http or https");
    // The component itself loaded, so there is nothing to record against the file.
    EXPECT_EQ(host->load_failure("src"), std::nullopt);
}

TEST_F(PluginHostTest, AnExtensionMountsAndReadsItsHostState) {
    const std::string asset = "bundled text";
    const fs::path asset_file = folders.plugins_dir / "ui" / "assets" / "hello.txt";
    fs::create_directories(asset_file.parent_path());
    // The file has to be complete before the manifest is put together below, because its digest
    // goes into the manifest.
    std::ofstream(asset_file, std::ios::binary) << asset;
    install_ui("[permissions]\nstorage_read = true\nstorage_state = true\nlibrary_read_artists = true\n"
               "[[assets]]\nfilename = \"hello.txt\"\nsha256 = \"" + sha256_of(asset_file) + "\"\n");
    // Written with the same seal that the host was given; with another one the host could not open
    // the token.
    ASSERT_TRUE(plugin_config::write(folders.plugin_data_dir / "ui", {{"token", "s3cret"}}, {"token"}, *seal));

    const auto mount = host->call_ui_manifest(folders, "ui");
    ASSERT_TRUE(mount) << mount.error().message;
    EXPECT_EQ(*mount, (MountPoint{"Tools", "tools.svg", "/"}));

    // The empty name must come through as an empty field, "9||1", and not make the artist
    // disappear.
    const std::vector<HostArtist> artists = {{7, "Sigur Rós", 12}, {3, "Björk", 4}, {9, "", 1}};
    // A limit above the list's length gives the whole list and 0 gives nothing. The last path is
    // no command, so it shows the plain echo.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"artists:1000", "7|Sigur Rós|12;3|Björk|4;9||1"},
        {"artists:1", "7|Sigur Rós|12"},
        {"artists:0", ""},
        {"option:token", "s3cret"},  // sealed at rest, plain to the plug-in
        {"option:unset", "(none)"},
        {"state:never-written", "(none)"},
        {"asset:hello.txt", asset},
        {"/any/path", "/any/path"},
    };
    for (const auto& [path, expected] : answers) {
        const auto answer = render(path, artists);
        ASSERT_TRUE(answer) << path << ": " << answer.error().message;
        EXPECT_EQ(*answer, expected) << path;
    }
    // The event writes its payload under the key "k". A separate render call reads it back below,
    // so the value must have outlived the call that stored it.
    const auto written = host->call_ui_event(folders, "ui", "write:k", "välue", {});
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, "written");
    EXPECT_EQ(render("state:k").value_or("?"), "välue");
    EXPECT_EQ(render("artists:5").value_or("?"), "");  // no list handed over

    // Refusals reach the plug-in as its error, and it answers them as its own.
    EXPECT_EQ(render("asset:other.txt").error().message, "plugin: asset not declared in manifest: other.txt");
    // The manifest keeps the digest of the earlier text, so the asset no longer matches it.
    std::ofstream(asset_file, std::ios::binary) << "changed";
    EXPECT_TRUE(render("asset:hello.txt").error().message.starts_with("plugin: asset hash mismatch (expected "));
    // Installs the same plug-in without permissions. Its data folder stays, so "state:k" still has
    // a value and the refusal cannot come from a missing one. The manifest declares no asset now
    // either, yet the expected text names the permission: that check comes first.
    install_ui("");
    for (const auto& [path, refusal] : std::vector<std::pair<std::string, std::string>>{
             {"state:k", "permission denied: storage.state"},
             {"asset:hello.txt", "permission denied: storage.read"},
             {"artists:10", "permission denied: library.read_artists"}}) {
        const auto answer = render(path, artists);
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error().message, "plugin: " + refusal) << path;
    }
}

TEST_F(PluginHostTest, AnExtensionLogsThroughTheHost) {
    install_ui("");
    auto& logs = test::LogCapture::instance();
    // The capture is shared by the tests of the process, so the difference is checked and not the
    // total.
    const auto before = logs.count("event from the extension");
    ASSERT_TRUE(host->call_ui_event(folders, "ui", "event from the extension", "{}", {}));
    EXPECT_EQ(logs.count("event from the extension"), before + 1);
    EXPECT_NE(logs.text().find("larkspin_core::plugin::host_impl"), std::string::npos);
}

TEST_F(PluginHostTest, SendReachesTheServerOnlyThroughTheAllowlistAndNeverOffline) {
    test::PythonHttpPeer peer(tmp.path());
    ASSERT_FALSE(peer.base().empty());
    // Two patterns: everything below /echo/, and exactly /requests so that the plug-in can fetch
    // the count.
    install_ui("[permissions]\nhttp = [\"" + peer.base() + "/echo/**\", \"" + peer.base() + "/requests\"]\n");
    const auto requests_seen = [&] {
        const auto seen = render("send:" + peer.base() + "/requests");
        EXPECT_TRUE(seen) << seen.error().message;
        // The plug-in answers "status:body", so "200:1" gives "1": the part after the first colon
        // is the count.
        return seen ? seen->substr(seen->find(':') + 1) : std::string("?");
    };

    const auto echoed = render("send:" + peer.base() + "/echo/x");
    ASSERT_TRUE(echoed) << echoed.error().message;
    EXPECT_TRUE(echoed->starts_with("200:GET\n")) << *echoed;
    EXPECT_NE(echoed->find("x-plugin: ui"), std::string::npos) << *echoed;
    EXPECT_EQ(requests_seen(), "1");
    const auto posted = render("post:" + peer.base() + "/echo/x");
    ASSERT_TRUE(posted) << posted.error().message;
    EXPECT_TRUE(posted->starts_with("200:POST\n")) << *posted;
    EXPECT_TRUE(posted->ends_with("\n\nsent body")) << *posted;
    EXPECT_EQ(requests_seen(), "2");

    // The server does answer this path, but neither pattern covers it, so the refusal comes from
    // the host.
    const std::string refused_url = peer.base() + "/status/200";
    const auto refused = render("send:" + refused_url);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "plugin: permission denied: " + refused_url);
    offline = true;
    // The address is allowed, so offline mode alone is the cause. The host's own 503 has an empty
    // body, which leaves nothing after the colon.
    EXPECT_EQ(render("send:" + peer.base() + "/echo/y").value_or("?"), "503:");
    // The count below is itself a request, so the host has to be online again to fetch it.
    offline = false;
    // Still the two requests from before: neither the refused address nor the offline call reached
    // the server.
    EXPECT_EQ(requests_seen(), "2");
}

TEST_F(PluginHostTest, EightCallsAtOnceAndOneTrapFailsOnlyItself) {
    install_ui("");
    // The slots start as errors, because a default one would be a success with an empty string. A
    // slot that no call had filled would then fail the comparison below.
    std::vector<tl::expected<std::string, PluginCallError>> results(8, tl::unexpected(PluginCallError{}));
    {
        std::vector<std::jthread> calls;
        for (std::size_t i = 0; i < results.size(); ++i) {
            // The index is captured by value, since the loop moves on while the thread runs. Each
            // thread writes only its own slot.
            calls.emplace_back([&, i] { results[i] = render(i == 3 ? "trap" : "view " + std::to_string(i)); });
        }
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i == 3) {
            ASSERT_FALSE(results[i]);
            // The trap is returned as an error of that one call. The seven others still give their
            // own path back, so a trap does not reach into their stores and answers do not get
            // mixed up.
            EXPECT_EQ(results[i].error().kind, Kind::Trap);
            EXPECT_TRUE(results[i].error().message.starts_with("trap: ")) << results[i].error().message;
        } else {
            EXPECT_EQ(results[i].value_or("?"), "view " + std::to_string(i));
        }
    }
}

TEST_F(PluginHostTest, AnEndlessExportEndsInATrapByFuelOrByTheDeadline) {
    install_ui("");
    // Every read of this epoch moves it on, so the deadline passes after a few checks.
    auto reads = std::make_shared<std::atomic<std::uint64_t>>(0);
    // With the largest possible amount of fuel, the deadline is what must end the second case.
    const std::uint64_t no_fuel_limit = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::string name;
        std::shared_ptr<PluginHost> runtime;
        std::string engine_text;
    };
    // The first host has 5000000 units of fuel and the usual deadline. The second has a deadline
    // of 5 and an epoch that returns 0, 1, 2 and so on with each read, so it ends after a few
    // checks whatever the machine's speed. The lambda shares ownership of the counter, which
    // therefore lives as long as the host does.
    const std::vector<Case> cases = {
        {"fuel", make_host({5'000'000, kPluginLimits.memory, kPluginLimits.deadline}, {}), "all fuel consumed"},
        {"deadline", make_host({no_fuel_limit, kPluginLimits.memory, 5}, [reads] { return reads->fetch_add(1); }),
         "past its deadline"},
    };
    for (const Case& c : cases) {
        const auto spun = c.runtime->call_ui_render(folders, "ui", "spin", {});
        ASSERT_FALSE(spun) << c.name;
        EXPECT_EQ(spun.error().kind, Kind::Trap) << c.name;
        EXPECT_TRUE(spun.error().message.starts_with("trap: ")) << spun.error().message;
        // Both cases end in the same kind, so only the engine's words show which limit was met.
        EXPECT_NE(spun.error().message.find(c.engine_text), std::string::npos) << spun.error().message;
        // The next call has a store of its own.
        EXPECT_EQ(c.runtime->call_ui_render(folders, "ui", "/", {}).value_or("?"), "/") << c.name;
    }
}

// The interface fixture makes three core instances (the plug-in, the shim of its
// lowered imports, the fixup that fills the shim's table) with two tables and one
// memory of their own; the fixup's table is the shim's, imported.
TEST_F(PluginHostTest, AComponentThatMakesMoreInstancesTablesOrMemoriesThanTheStoreAllowsFailsToInstantiate) {
    install_ui("");
    // Starts from the usual limits and changes just the three counts, so fuel, memory size and
    // deadline cannot be the cause of a refusal.
    const auto limited = [](std::uint64_t instances, std::uint64_t tables, std::uint64_t memories) {
        wasm::RuntimeLimits limits = kPluginLimits;
        limits.instances = instances;
        limits.tables = tables;
        limits.memories = memories;
        return limits;
    };
    // The first row allows exactly what the fixture needs, so a count equal to its limit passes.
    // Each further row lowers one count by one: with a limit of 2 the third instance is refused,
    // with 1 the second table, with 0 the first memory.
    const struct {
        wasm::RuntimeLimits limits;
        std::string refusal;  // empty: the call answers
    } cases[] = {
        {limited(3, 2, 1), ""},
        {limited(2, 2, 1), "instantiate: instance count exceeds the store's limit of 2"},
        {limited(3, 1, 1), "instantiate: table count exceeds the store's limit of 1"},
        {limited(3, 2, 0), "instantiate: memory count exceeds the store's limit of 0"},
    };
    for (const auto& c : cases) {
        // The host is made for this one call. It reads the same installed plug-in as the fixture's
        // host, which is used below for comparison.
        const auto rendered = make_host(c.limits, {})->call_ui_render(folders, "ui", "/", {});
        if (c.refusal.empty()) {
            EXPECT_EQ(rendered.value_or("?"), "/");
            continue;
        }
        ASSERT_FALSE(rendered) << c.refusal;
        EXPECT_EQ(rendered.error().kind, Kind::Instantiate) << c.refusal;
        EXPECT_EQ(rendered.error().message, c.refusal);
        // The plug-in itself loaded, and a call in a store under the usual limits runs it.
        EXPECT_EQ(host->load_failure("ui"), std::nullopt) << c.refusal;
        EXPECT_EQ(host->call_ui_render(folders, "ui", "/", {}).value_or("?"), "/") << c.refusal;
    }
}

TEST_F(PluginHostTest, EnricherCallsAnswerJsonForTheLookUps) {
    install("art", "larkspin:canvas/v1", fixture("canvas"));
    // The argument is the JSON that a look-up would send, with the names in the interface's own
    // spelling, as in "duration-ms".
    const auto canvas = [&](const char* argument) {
        return host->call_enricher({"art", "larkspin:canvas/provider@1.0.0", "track-canvas", argument});
    };
    // The answer is JSON text, so the address comes back with its quotes.
    EXPECT_EQ(canvas(R"({"artist":"A","title":"T","album":null,"duration-ms":1000})").value_or("?"),
              R"("https://example.org/canvas.mp4")");
    EXPECT_EQ(canvas(R"({"artist":"A","title":"T","album":null,"duration-ms":null})").value_or("?"), "null");
    // Each look-up calls the interface it names, here one the canvas plug-in lacks.
    const auto lyrics = host->call_enricher(
        {"art", "larkspin:metadata/enricher@3.0.0", "lyrics", R"({"query":{"artist":"A","title":"T","album":null,)"
                                                              R"("duration-ms":null,"isrc":null}})"});
    ASSERT_FALSE(lyrics);
    EXPECT_EQ(lyrics.error().message, "instantiate: no exported instance named `larkspin:metadata/enricher@3.0.0`");
    // An argument that is not JSON is thrown as an exception and not returned as a call error,
    // since no plug-in is involved yet.
    EXPECT_THROW((void)canvas("not json"), std::invalid_argument);

    // The call waits for the plug-in's lock, as an install or a command holds it.
    const auto lock = services->locks.lock_host("art");
    // Empty until the thread has its answer, which lets the test see whether the call has ended.
    std::optional<tl::expected<std::string, PluginCallError>> answered;
    {
        // The guard sits behind a pointer so that it can be released in the middle of the block,
        // while the thread is still running.
        auto held = std::make_unique<PluginLocks::Guard>(lock);
        std::jthread call([&] { answered = canvas(R"({"artist":"A","title":"T","album":null,"duration-ms":null})"); });
        // Waiting for one waiter proves that the call has arrived at the lock. Without this, an
        // empty answer could simply mean that the thread had not started yet.
        ASSERT_TRUE(test::wait_until([&] { return lock->waiters() == 1; }));
        EXPECT_FALSE(answered);
        // The lock must be released before the block ends. The thread is joined there, and its
        // call can finish only once the lock is free.
        held.reset();
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->value_or("?"), "null");
}

}  // namespace
}  // namespace larkspin::plugins::host::plugin_host_test

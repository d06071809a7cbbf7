// The commands that run plug-ins, through their table entries, on the committed
// test plug-ins and the real runtime: a source plug-in's entries, tracks and
// stream address, the sidebar of interface extensions, their views over the
// library's artists, and the failures the interface is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "../harness.hpp"
#include "app/commands/plugin/plugin_commands.hpp"
#include "app/plugins/enabled.hpp"
#include "app/plugins/folders.hpp"
#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/http/client.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "core/wire/value.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/dirs.hpp"
#include "support/first_start.hpp"
#include "support/http_peers.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_packages.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::Fails;
using test::Succeeds;

// A plain GET to the test's HTTP peer; its body, empty when it failed.
std::string peer_get(const std::string& url) {
    // Created once and shared by later calls, since the tests poll the peer in a loop.
    static const auto client = http::Client::create({});
    if (!client) return {};
    http::Request request;
    request.url = url;
    // The second argument caps the body at 1024 bytes, ample for the peer's short answers.
    auto fetched = client->fetch(request, 1024);
    // Records the failure without ending the test. The empty body returned then equals none of the
    // counts the callers wait for.
    EXPECT_TRUE(fetched) << url;
    return fetched ? fetched->body : std::string();
}

// The answer's JSON string, as the interface reads it.
std::string string_answer(const test::Answer& answer) {
    // Successful views and failure messages both arrive as JSON strings. Decoding them first lets
    // a test compare plain text without counting escapes.
    auto parsed = wire::Value::parse(answer.json);
    if (!parsed || !parsed->is_string()) {
        ADD_FAILURE() << "not a JSON string: " << answer.json;
        return {};
    }
    return *parsed->if_string();
}

// Builds a real application state in a temporary folder and runs the commands through their table.
// Plug-in services are shared between the host and the tests, so a test can watch the locks that
// the commands wait for.
class PluginCallCommands : public ::testing::Test {
protected:
    void SetUp() override {
        commands::register_plugin_commands(h.table);
        commands::register_plugin_call_commands(h.table);
        // Room for a call held inside a plug-in, one waiting for its lock and
        // one into another plug-in.
        h.app->runtime = std::make_shared<runtime::Runtime>(1, 4);
        // The data folder has to be seeded before the state is built from it, and the active
        // profile has to be ready before a test opens its database.
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = std::move(*built);
        ASSERT_TRUE(state::ensure_active_profile(*state));
        services = std::make_shared<plugins::PluginServices>();
        auto seal = std::make_shared<credential_store::ValueSeal>(
            credential_store::CredentialStore::open(tmp.path() / "data"));
        plugins::host::PluginHostSetup setup;
        // Reports the network as available, so that being offline is never the cause of a plug-in
        // call's failure here.
        setup.offline = [] { return false; };
        // The same object that is managed below. With a separate one the tests would look at locks
        // no command ever takes.
        setup.services = services;
        setup.seal = seal;
        setup.folders = plugins::folders_of(state->paths().plugin_paths());
        setup.app_pool = state->app_pool_handle();
        auto host = plugins::host::PluginHost::create(std::move(setup));
        ASSERT_TRUE(host) << host.error().to_string();
        // Commands get their dependencies from this registry, so all four objects are registered
        // before the first call.
        h.app->state->manage(state);
        h.app->state->manage(services);
        h.app->state->manage(seal);
        h.app->state->manage(*host);
    }

    // Installs the committed test plug-in `fixture` as `id`, switched on or off.
    void install(const std::string& id, const std::string& fixture, const std::string& world, bool enabled = true,
                 const std::string& extra = "") {
        // The manifest is written first because copy_file doesn't create the plug-in's folder.
        const auto& folder = state->paths().plugin_paths().plugins;
        test::write_plugin(folder, id, test::plugin_manifest(id, "Plug", "1.0.0", world, extra), std::nullopt);
        std::filesystem::copy_file(test::source_dir() / "tests/fixtures/plugins" / (fixture + ".wasm"),
                                   folder / id / "plugin.wasm");
        // Whether a plug-in is on is kept in the application database, not in its folder, so
        // installing takes both steps.
        ASSERT_TRUE(plugins::manage::store_plugin_enabled(state->app_pool(), id, enabled));
    }
    void install_source(const std::string& id, const std::string& fixture = "source", bool enabled = true) {
        install(id, fixture, "larkspin:source/v1", enabled);
    }
    void install_extension(const std::string& id, const std::string& fixture = "extension", bool enabled = true,
                           const std::string& permissions = "") {
        // The given lines become the manifest's permissions table. An empty string leaves the
        // table out, which is how the tests get an extension without rights.
        install(id, fixture, "larkspin:ui/v1", enabled, permissions.empty() ? "" : "\n[permissions]\n" + permissions);
    }

    // Runs one statement on the active profile's database.
    void put(const std::string& sql) {
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        // Writes straight to the database the host reads its library data from, without scanning
        // any files.
        auto done = (*pool)->with_connection([&](db::SqliteConnection& conn) { return conn.execute(sql); });
        ASSERT_TRUE(done) << sql << ": " << done.error().message;
    }

    std::size_t attention_events() {
        std::size_t n = 0;
        // Adds 1 for a matching event and 0 for others. Taking the events empties the harness, so
        // a second call counts just the newer ones.
        for (const auto& event : h.take_events()) n += event.name == plugins::plugin_attention::kAttentionEvent;
        return n;
    }

    // Declared first and so destroyed last: the folder outlives this fixture's own references to
    // the state and services that keep files in it.
    test::TempDir tmp;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
    std::shared_ptr<plugins::PluginServices> services;
};

TEST_F(PluginCallCommands, ASourcePluginsEntriesTracksAndStreamAddress) {
    install_source("tunes");
    // An entry without an icon still carries the key, with null as its value, and the plug-in's
    // order is kept.
    EXPECT_TRUE(Succeeds(h.call("plugin_list_entries", R"({"pluginId":"tunes"})"),
                         R"([{"label":"Top","query":"top","iconUrl":"https://example.org/top.png"},)"
                         R"({"label":"Neu","query":"neu","iconUrl":null}])"));
    // The query comes back as the title, which shows that text beyond ASCII survives the way into
    // the plug-in and out again.
    EXPECT_TRUE(Succeeds(h.call("plugin_resolve", R"({"pluginId":"tunes","query":"Sigur Rós"})"),
                         R"([{"id":"t1","title":"Sigur Rós","artist":"Sigur Rós","album":"Älbum",)"
                         R"("durationMs":215000,"artworkUrl":null,"icyUrl":"http://radio.example.org/icy"}])"));
    // No tracks is a success with an empty list, not a failure.
    EXPECT_TRUE(Succeeds(h.call("plugin_resolve", R"({"pluginId":"tunes","query":"empty"})"), "[]"));
    EXPECT_TRUE(Succeeds(h.call("plugin_stream_url", R"({"pluginId":"tunes","trackId":"t1"})"),
                         R"("https://cdn.example.org/t1.ogg")"));
    // The message is built in layers: the plug-in's id, then "plugin:" for an error the plug-in
    // itself returned, then its own words.
    EXPECT_TRUE(Fails(h.call("plugin_stream_url", R"({"pluginId":"tunes","trackId":"t2"})"),
                      R"("plugin tunes: plugin: unknown track")"));
}

TEST_F(PluginCallCommands, FailuresNameThePluginAndTheirCause) {
    install_source("tunes");
    install_source("off", "source", false);
    // This package lacks one export. The failure comes while the plug-in is being instantiated,
    // before any of its code answers the call.
    install_source("partial", "source_no_stream_url");
    install_extension("viewer");
    // The history isn't part of the fixture, so it is compared with its earlier state and not
    // expected to be empty.
    const auto history_before = plugins::plugin_attention::history();
    const struct {
        const char* command;
        const char* args;
        const char* failure;
    } cases[] = {
        {"plugin_resolve", R"({"pluginId":"Tunes","query":"x"})",
         R"x("plugin id contains illegal character 'T' (allowed: [a-z0-9-])")x"},
        {"plugin_list_entries", R"({"pluginId":""})", R"("plugin id is empty")"},
        {"plugin_list_entries", R"({"pluginId":"off"})", R"("plugin disabled: off")"},
        {"plugin_ui_render", R"({"pluginId":"off","path":"/"})", R"("plugin disabled: off")"},
        {"plugin_stream_url", R"({"pluginId":"partial","trackId":"t1"})",
         R"("plugin partial: instantiate: instance export `larkspin:source/provider@1.0.0` does not have export `stream-url`")"},
        {"plugin_list_entries", R"({"pluginId":"viewer"})",
         R"("plugin viewer: instantiate: no exported instance named `larkspin:source/provider@1.0.0`")"},
        // The plug-in's own refusal is the command's failure, word for word.
        {"plugin_resolve", R"({"pluginId":"tunes","query":"auth"})",
         R"("plugin tunes: plugin: auth-required: sign in again")"},
        {"plugin_ui_render", R"({"pluginId":"viewer","path":"/auth"})",
         R"("plugin viewer: plugin: auth-required: sign in again")"},
    };
    // Covers refusals from each stage: a malformed id, a disabled plug-in, a missing export, and
    // an error returned by the plug-in. The id is checked first, so "Tunes" fails on its capital
    // letter and not as an unknown plug-in.
    for (const auto& c : cases) EXPECT_TRUE(Fails(h.call(c.command, c.args), c.failure)) << c.command << " " << c.args;

    // A plug-in that is not installed fails in loading, and says so.
    const auto missing = h.call("plugin_resolve", R"({"pluginId":"ghost","query":"x"})");
    EXPECT_FALSE(missing.ok);
    // rfind with position 0 tests just the start of the text. The rest comes from the runtime's
    // loading error and is left open.
    EXPECT_EQ(missing.json.rfind(R"("plugin ghost: runtime: )", 0), 0u) << missing.json;
    // A refused credential in an interactive call asks nothing of the user.
    EXPECT_EQ(attention_events(), 0u);
    EXPECT_EQ(plugins::plugin_attention::history(), history_before);
    // A refused disabled plug-in leaves its lock free.
    EXPECT_EQ(services->locks.lock_host("off")->waiters(), 0u);
    // Switching a plug-in on or off needs the same lock, so this call would hang if the refused
    // ones had kept it.
    EXPECT_TRUE(Succeeds(h.call("set_plugin_enabled", R"({"pluginId":"off","enabled":true})"), "null"));
}

// Five plug-ins are installed but two appear: one traps, one is switched off and one is a source
// without a view. The trap must not cost the others their place.
TEST_F(PluginCallCommands, TheSidebarSkipsATrappingExtensionWithOneWarning) {
    EXPECT_TRUE(Succeeds(h.call("list_ui_plugins"), "[]"));
    auto& capture = test::LogCapture::instance();
    install_extension("alpha");
    install_extension("broken", "extension_manifest_traps");
    install_extension("quiet", "extension", false);
    install_source("tunes");
    install_extension("zeta");
    // Both healthy extensions come from the same package, so their mount points are equal and just
    // the id tells them apart.
    const std::string mount = R"("mountPoint":{"sidebarLabel":"Artists","sidebarIcon":null,"initialPath":"/artists"})";
    EXPECT_TRUE(Succeeds(h.call("list_ui_plugins"),
                         R"([{"pluginId":"alpha",)" + mount + R"(},{"pluginId":"zeta",)" + mount + "}]"));
    const std::string warning = "ui plugin manifest() failed; skipping sidebar entry";
    // The first count limits the warnings to one in all. The second ties that one to the broken
    // plug-in and to a trap as its cause.
    EXPECT_EQ(capture.count(warning), 1u) << capture.text();
    EXPECT_EQ(capture.count(warning + " plugin_id=broken err=\"trap: "), 1u) << capture.text();
}

TEST_F(PluginCallCommands, ViewsPassUnchangedOrAreRefused) {
    install_extension("viewer");
    // The test extension returns such a path as its view, so each row chooses the exact text the
    // host has to judge.
    const struct {
        const char* path;
        bool passes;
        const char* failure_start;  // after "plugin viewer: "
    } views[] = {
        {" 42 ", true, ""},
        {R"("Sigur Rós")", true, ""},
        {"[1,{\"a\":null}]\n", true, ""},
        {"   ", false, "invalid view descriptor: "},
        {"", false, "invalid view descriptor: "},
        {"{} x", false, "invalid view descriptor: trailing characters at line 1 column 4"},
        {"/missing", false, "plugin: no view at /missing"},
    };
    for (const auto& v : views) {
        // Built as a value and then dumped, so that quotes and line breaks in the path are escaped
        // correctly.
        wire::Value args = wire::Value::object();
        args.set("pluginId", wire::Value(std::string("viewer")));
        args.set("path", wire::Value(std::string(v.path)));
        const auto answer = h.call("plugin_ui_render", args.dump());
        if (v.passes) {
            ASSERT_TRUE(answer.ok) << v.path << ": " << answer.json;
            // Compared with the path byte for byte: the spaces around 42 and the final line break
            // must survive. Parsing the view and writing it out again would drop them.
            EXPECT_EQ(string_answer(answer), v.path);
        } else {
            ASSERT_FALSE(answer.ok) << v.path;
            // In "{} x" the object fills columns 1 and 2 and the space column 3, so the error
            // names column 4. The message for "/missing" comes from the extension itself, not from
            // the check of its view.
            EXPECT_EQ(string_answer(answer).rfind(std::string("plugin viewer: ") + v.failure_start, 0), 0u)
                << answer.json;
        }
    }
    // The event and its payload reach the extension in order and unchanged.
    const auto clicked = h.call("plugin_ui_event", R"({"pluginId":"viewer","event":"click","payload":"{\"id\":7}"})");
    ASSERT_TRUE(clicked.ok) << clicked.json;
    // There are two layers of JSON: the answer is a string holding an array, whose second element
    // is the payload, still a string and not turned into an object.
    EXPECT_EQ(string_answer(clicked), R"(["click","{\"id\":7}"])");
    EXPECT_TRUE(Fails(h.call("plugin_ui_event", R"({"pluginId":"viewer","event":"fail","payload":"gone"})"),
                      R"("plugin viewer: plugin: gone")"));
}

// Checks the artist list an extension receives: its order, its limit, its track counts, and the
// permission it needs.
TEST_F(PluginCallCommands, TheExtensionSeesFiveHundredOfEightHundredArtistsInOrder) {
    put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
    // Canonical names alternate in case and run against the ids; artist i has
    // (i % 5) + 1 available tracks and one unavailable one.
    put("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
        "INSERT INTO artist (id, name, canonical_name) "
        "SELECT i, 'Artist ' || i, printf('%s%04d', CASE WHEN i % 2 THEN 'B' ELSE 'b' END, 2000 - i) FROM n");
    // Track ids are i * 10 + j with j at most 6, so they never collide between artists. Artist 7
    // gets 7 % 5 + 1 = 3 available tracks, 71 to 73, and 76 as the unavailable one. Counting the
    // latter would put each total one too high.
    put("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800), "
        "k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 6) "
        "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, added_at, "
        "duration_ms, is_available) "
        "SELECT i * 10 + j, 1, '/m/' || (i * 10 + j), 'h', 1, 1, 't', 1, 1000, j < 6 FROM n, k "
        "WHERE j = 6 OR j <= (i % 5) + 1");
    // Integer division recovers the artist from the track id: 76 / 10 is 7.
    put("INSERT INTO track_artist (track_id, artist_id, position) SELECT id, id / 10, 0 FROM track");
    install_extension("reader", "extension", true, "library_read_artists = true");
    install_extension("blind");

    // Sorting these tuples gives the expected order: most tracks first, then the name without
    // regard to case. The negated count lets one ascending sort do both.
    std::vector<std::tuple<int, std::string, int>> order;  // (-tracks, folded name, id)
    for (int i = 1; i <= 800; ++i) {
        char folded[16];
        // Artist 1 is stored as "B1999" and artist 2 as "b1998". Folded, 2 comes before 1; a
        // comparison by bytes would put all capitals first.
        std::snprintf(folded, sizeof folded, "b%04d", 2000 - i);
        order.emplace_back(-((i % 5) + 1), folded, i);
    }
    std::sort(order.begin(), order.end());
    std::string expected = "[";
    // Each track count has 160 artists, so 500 takes the groups with 5, 4 and 3 tracks whole and
    // 20 artists of the group with 2. The list starts with artist 799, who has 5 tracks and the
    // lowest name in that group, and ends with 701.
    for (std::size_t k = 0; k < 500; ++k) {
        const auto& [negative_tracks, folded, id] = order[k];
        if (k) expected += ",";
        expected += "[" + std::to_string(id) + ",\"Artist " + std::to_string(id) + "\"," +
                    std::to_string(-negative_tracks) + "]";
    }
    expected += "]";
    const auto rendered = h.call("plugin_ui_render", R"({"pluginId":"reader","path":"/artists"})");
    ASSERT_TRUE(rendered.ok) << rendered.json;
    EXPECT_EQ(string_answer(rendered), expected);
    // Without the permission the host refuses the list outright.
    EXPECT_TRUE(Fails(h.call("plugin_ui_render", R"({"pluginId":"blind","path":"/artists"})"),
                      R"("plugin blind: plugin: permission denied: library.read_artists")"));
}

// Holds one call inside a plug-in by letting the peer delay its answer, then checks who has to
// wait for it and who doesn't.
TEST_F(PluginCallCommands, ASecondCallIntoOneExtensionWaitsForTheFirst) {
    test::TempDir root;
    test::PythonHttpPeer peer(root.path());
    ASSERT_FALSE(peer.base().empty());
    // The extension may reach this peer's addresses. Without the permission its fetch could not be
    // used to hold the call.
    install_extension("slow", "extension", true, "http = [\"" + peer.base() + "/**\"]");
    install_extension("other");
    // The first render waits inside the plug-in for the peer's answer.
    auto first = h.start("plugin_ui_render", R"({"pluginId":"slow","path":"/fetch/)" + peer.base() + R"(/held"})");
    // A count of 1 proves that the first render is already inside the plug-in, so the second can't
    // overtake it.
    ASSERT_TRUE(test::wait_until([&] { return peer_get(peer.base() + "/requests") == "1"; }));
    auto second = h.start("plugin_ui_render", R"({"pluginId":"slow","path":"2"})");
    // Waits until the second call really stands in the queue. Otherwise the checks below could
    // pass before it had even started.
    ASSERT_TRUE(test::wait_until([&] { return services->locks.lock_host("slow")->waiters() == 1; }));
    // Another extension, and the sidebar, do not wait for the held one.
    EXPECT_TRUE(Succeeds(h.call("plugin_ui_render", R"({"pluginId":"other","path":"3"})"), R"("3")"));
    // The held extension is listed too, so building the sidebar needs neither its lock nor the end
    // of its call.
    const auto listed = h.call("list_ui_plugins");
    EXPECT_TRUE(listed.ok && listed.json.find(R"("pluginId":"slow")") != std::string::npos) << listed.json;
    // A wait of zero just asks for the state: the second call must still be pending here.
    EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);

    peer_get(peer.base() + "/release");
    // The limit turns a deadlock into a failed assertion, so the test doesn't go on to block in
    // get().
    ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(Succeeds(first.get(), R"("{\"status\":200}")"));
    ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(Succeeds(second.get(), R"("2")"));
    // Still 1, so the second render fetched nothing, and the peer doesn't count the polling or the
    // release.
    EXPECT_EQ(peer_get(peer.base() + "/requests"), "1");
}

// A blocking pool as small as a two-core machine's. Commands queued behind a
// plug-in's lock hold none of its threads: other commands still run while one
// call is held inside the plug-in, and the queued ones follow in arrival order.
TEST_F(PluginCallCommands, CommandsWaitingForAPluginHoldNoBlockingThread) {
    // Replaces the fixture's larger runtime before the first command is started, so that all calls
    // of this test run on the small pool.
    h.app->runtime = std::make_shared<runtime::Runtime>(1, 2);
    test::TempDir root;
    test::PythonHttpPeer peer(root.path());
    ASSERT_FALSE(peer.base().empty());
    install_extension("slow", "extension", true, "http = [\"" + peer.base() + "/**\"]");
    install_extension("other");
    auto held = h.start("plugin_ui_render", R"({"pluginId":"slow","path":"/fetch/)" + peer.base() + R"(/held"})");
    ASSERT_TRUE(test::wait_until([&] { return peer_get(peer.base() + "/requests") == "1"; }));
    // Switched off first, so the render queued after it finds the plug-in off.
    auto switched = h.start("set_plugin_enabled", R"({"pluginId":"slow","enabled":false})");
    // The switch has to be in the queue before the render is started, as the order of arrival
    // decides the render's result.
    ASSERT_TRUE(test::wait_until([&] { return services->locks.lock_host("slow")->waiters() == 1; }));
    auto rendered = h.start("plugin_ui_render", R"({"pluginId":"slow","path":"2"})");

    // One of the two threads is held inside the plug-in. If the queued commands occupied threads
    // as well, none would be left and these two could not finish before the release.
    auto elsewhere = h.start("plugin_ui_render", R"({"pluginId":"other","path":"3"})");
    auto info = h.start("get_plugin_info", R"({"pluginId":"other"})");
    ASSERT_EQ(elsewhere.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(Succeeds(elsewhere.get(), R"("3")"));
    ASSERT_EQ(info.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(info.get().ok);
    // Both commands for the held plug-in are still queued after the others have finished, so those
    // two did not run merely because the queue had emptied.
    EXPECT_EQ(services->locks.lock_host("slow")->waiters(), 2u);
    EXPECT_EQ(switched.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(rendered.wait_for(0s), std::future_status::timeout);

    peer_get(peer.base() + "/release");
    ASSERT_EQ(held.wait_for(20s), std::future_status::ready);
    // Switching the plug-in off does not cut short the call already running in it: that call still
    // delivers its answer.
    EXPECT_TRUE(Succeeds(held.get(), R"("{\"status\":200}")"));
    ASSERT_EQ(switched.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(Succeeds(switched.get(), "null"));
    ASSERT_EQ(rendered.wait_for(20s), std::future_status::ready);
    // Whether the plug-in is on is looked up after the lock is taken, not when the command
    // arrives. The render was queued while the plug-in was still on, yet it is refused.
    EXPECT_TRUE(Fails(rendered.get(), R"("plugin disabled: slow")"));
    // The refused render has left the queue as well, so no waiter remains.
    EXPECT_EQ(services->locks.lock_host("slow")->waiters(), 0u);
}

}  // namespace
}  // namespace larkspin

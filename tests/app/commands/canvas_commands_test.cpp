// The canvas commands through the command table: the user's own canvas stored
// once by hash, found again and forgotten; the plug-in lookup that takes the
// first usable answer and skips hung plug-ins and unsafe URLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/library/media/canvas.hpp"
#include "app/plugins/folders.hpp"
#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/base/clock.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_fixtures.hpp"
#include "support/plugin_packages.hpp"
#include "video_cover_fixture.hpp"

namespace larkspin::test {
namespace {

using Behaviour = FakeEnricherHost::Behaviour;
constexpr const char* kCanvasWorld = "larkspin:canvas/v1";

// Fixture with one library, one folder and one track, on top of the command table, profile state
// and plug-in host that come from the base. The base SetUp has to run first, because the rows are
// written through what it prepares.
class CanvasCommandsTest : public VideoCoverFixture {
protected:
    void SetUp() override {
        VideoCoverFixture::SetUp();
        const auto lib = library("Music");
        folder_id = folder(lib, (tmp.path() / "music").string());
        track_id = track(lib, folder_id, (tmp.path() / "music" / "a.flac").string());
    }

    // The path goes through json_text, which also supplies the quotes, so none are written around
    // it here. The track id is a bare JSON number.
    std::string set_args(const fs::path& file) const {
        return R"({"trackId":)" + std::to_string(track_id) + R"(,"filePath":)" + json_text(file.string()) + "}";
    }
    std::string id_args() const { return R"({"trackId":)" + std::to_string(track_id) + "}"; }
    // Where canvases go while clips are not kept in the library. The path depends on the profile,
    // so it is asked from the state on each call.
    fs::path canvas_dir() const { return state->paths().profile_canvas_dir(profile_id); }

    std::int64_t folder_id = 0;
    std::int64_t track_id = 0;
};

TEST_F(CanvasCommandsTest, SetGetAndClearKeepOneFileByHash) {
    // The expected name comes from hashing the source file here, not from the command's own
    // answer, so a wrong hash in the command cannot confirm itself.
    const auto hash = b3sum_of(testsrc_mp4());
    const auto stored = canvas_dir() / (hash + ".mp4");
    {
        // A fixed clock makes created_at exact: the first store is stamped 1700000000000, and
        // after advancing 5,000 ms the second is stamped 1700000005000.
        clock::ScopedTestClock clock(1'700'000'000'000);
        ASSERT_TRUE(Succeeds(h.call("set_track_canvas_from_file", set_args(testsrc_mp4())), "null"));
        EXPECT_EQ(value("SELECT hash || '|' || format || '|' || created_at FROM track_canvas WHERE track_id = ?",
                        track_id),
                  hash + "|mp4|1700000000000");
        clock.advance(5'000);
        // Storing the same content again succeeds and renews the time in the track's row. The hash
        // is the same, so the file name is too.
        ASSERT_TRUE(Succeeds(h.call("set_track_canvas_from_file", set_args(testsrc_mp4())), "null"));
        EXPECT_EQ(value("SELECT created_at FROM track_canvas WHERE track_id = ?", track_id), "1700000005000");
    }
    // The whole directory listing is compared, so a second copy or a temporary file left behind by
    // either store would fail the test.
    std::vector<fs::path> files{fs::directory_iterator(canvas_dir()), fs::directory_iterator()};
    EXPECT_EQ(files, std::vector<fs::path>{stored});
    EXPECT_EQ(fs::file_size(stored), fs::file_size(testsrc_mp4()));

    const std::string answer = R"({"localPath":)" + json_text(stored.string()) + "}";
    EXPECT_TRUE(Succeeds(h.call("get_track_canvas", id_args()), answer));
    EXPECT_TRUE(Succeeds(h.call("clear_track_canvas", id_args()), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_track_canvas", id_args()), "null"));
    // Clearing forgets the track's canvas but keeps the file. The next clear finds nothing to
    // forget and still succeeds with null.
    EXPECT_TRUE(fs::exists(stored));
    EXPECT_TRUE(Succeeds(h.call("clear_track_canvas", id_args()), "null"));

    // A row whose file was deleted by hand answers null and stays.
    ASSERT_TRUE(Succeeds(h.call("set_track_canvas_from_file", set_args(testsrc_mp4())), "null"));
    fs::remove(stored);
    EXPECT_TRUE(Succeeds(h.call("get_track_canvas", id_args()), "null"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_canvas WHERE track_id = ?", track_id), 1);
}

TEST_F(CanvasCommandsTest, WithClipsInLibraryTheCanvasLiesBesideTheMusicAndIsOpenedToTheInterface) {
    ASSERT_TRUE(Succeeds(h.call("set_clips_in_library", R"({"enabled":true})"), "null"));
    ASSERT_TRUE(Succeeds(h.call("set_track_canvas_from_file", set_args(testsrc_mp4())), "null"));
    // The place follows from the track's folder: ".larkspin/canvas" below the registered music
    // folder, with the same hash-based name as in the profile's canvas folder.
    const auto stored = tmp.path() / "music" / ".larkspin" / "canvas" / (b3sum_of(testsrc_mp4()) + ".mp4");
    ASSERT_TRUE(fs::exists(stored));
    const auto pattern = stored.parent_path().string() + "/**";
    // Storing alone does not open the folder to the interface. The get does, so the pattern is
    // checked before and after it. The pattern covers the whole canvas folder, not the single
    // file.
    EXPECT_FALSE(scope_has(pattern));
    EXPECT_TRUE(Succeeds(h.call("get_track_canvas", id_args()), R"({"localPath":)" + json_text(stored.string()) + "}"));
    EXPECT_TRUE(scope_has(pattern));
    // With the setting on, the file is kept in one place only, and no copy lies in the profile's
    // folder.
    EXPECT_FALSE(fs::exists(canvas_dir() / stored.filename()));
}

TEST_F(CanvasCommandsTest, ANonMp4FailsAndLeavesThePreviousCanvas) {
    ASSERT_TRUE(Succeeds(h.call("set_track_canvas_from_file", set_args(testsrc_mp4())), "null"));
    const auto before = value("SELECT hash || created_at FROM track_canvas WHERE track_id = ?", track_id);
    // The name ends in .mp4 on purpose: the refusal must come from the content, since the
    // extension alone would pass.
    const auto text_file = tmp.path() / "notes.mp4";
    std::ofstream(text_file) << "plain text, not a movie";
    const auto refused = h.call("set_track_canvas_from_file", set_args(text_file));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("unsupported format (expected mp4)"), std::string::npos) << refused.json;
    // Hash and time are compared together, so a refused file may neither replace the canvas nor
    // renew its stamp.
    EXPECT_EQ(value("SELECT hash || created_at FROM track_canvas WHERE track_id = ?", track_id), before);
    // Without an active profile nothing is read or written.
    state::deactivate(*state);
    // With no active profile the command fails. That is different from the null it gives for a
    // track without a canvas.
    EXPECT_FALSE(h.call("get_track_canvas", id_args()).ok);
    EXPECT_FALSE(h.call("set_track_canvas_from_file", set_args(testsrc_mp4())).ok);
}

// The album is left out, which must reach the plug-in as an explicit null, and durationMs arrives
// under the name duration-ms.
constexpr const char* kFetchArgs = R"({"artist":"Ann","title":"Song","durationMs":215000})";

// Puts plug-ins that fail, trap, answer null and hang ahead of the one good answer. None of them
// may end the lookup or hold it up.
TEST_F(CanvasCommandsTest, TheFirstUsablePluginAnswerWinsWhateverTheListOrder) {
    host->add(kCanvasWorld, "fails", Behaviour::Fail, "rate limited");
    host->add(kCanvasWorld, "throws", Behaviour::Throw, "trap");
    host->add(kCanvasWorld, "empty", Behaviour::Answer, "null");
    // Its URL would be acceptable, so serving it would show that the lookup had waited for the
    // hung plug-in.
    host->add(kCanvasWorld, "hangs", Behaviour::Hang, R"("https://late.example.com/c.mp4")");
    host->add(kCanvasWorld, "good", Behaviour::Answer, R"("https://cdn.example.com/c.mp4")");
    // This plug-in has an acceptable answer too but belongs to another world, so it must not be
    // called at all.
    host->add("larkspin:metadata/v1", "other-world", Behaviour::Answer, R"("https://x.example.com/c.mp4")");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Succeeds(h.call("fetch_track_canvas", kFetchArgs),
                         R"({"url":"https://cdn.example.com/c.mp4","pluginId":"good"})"));
    // Finishing within the limit shows that the good answer ends the lookup at once, without
    // sitting out the hung plug-in's time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit);
    EXPECT_EQ(host->calls("other-world"), 0U);
    const auto requests = host->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().interface_name, "larkspin:canvas/provider@1.0.0");
    EXPECT_EQ(requests.front().function, "track-canvas");
    EXPECT_EQ(requests.front().argument_json,
              R"({"artist":"Ann","title":"Song","album":null,"duration-ms":215000})");
}

TEST_F(CanvasCommandsTest, ARefusedCredentialIsAnnouncedOnceAndTheLookupGoesOn) {
    // The announcer slot is process-wide and kept once filled: it must outlive the test.
    static const auto announced = std::make_shared<std::vector<std::string>>();
    // The callback holds its own share of the list, so it can still append safely if a later test
    // causes an announcement.
    plugins::plugin_attention::init([list = announced](std::string_view plugin_id) { list->emplace_back(plugin_id); });
    // A plug-in's own failure that starts with "auth-required:" counts as a refused credential.
    // The next plug-in sends the same prefix through a failed run, which must count as an ordinary
    // failure.
    host->add(kCanvasWorld, "canvas-locked-out", Behaviour::Fail, "auth-required: sign in again");
    // Only the plug-in's own words can refuse a credential.
    host->add(kCanvasWorld, "canvas-traps", Behaviour::RunFail, "auth-required: in a trap");
    auto& logs = LogCapture::instance();
    // The log capture is a single shared instance, so counts are taken before the runs and only
    // the differences are checked.
    const auto failed = logs.count("canvas plugin failed; skipping");
    const auto still = logs.count("plugin credential still refused plugin_id=canvas-locked-out");
    // The first run announces the refusal and the second only logs that it still stands, hence one
    // announcement and one "still refused" line. Both runs end in null because neither plug-in
    // gives a canvas.
    for (int run = 0; run < 2; ++run) EXPECT_TRUE(Succeeds(h.call("fetch_track_canvas", kFetchArgs), "null"));
    EXPECT_EQ(*announced, std::vector<std::string>{"canvas-locked-out"});
    EXPECT_EQ(logs.count("plugin credential still refused plugin_id=canvas-locked-out"), still + 1);
    // Two runs with one trap each make 2. If the refused credential were also logged as a plain
    // failure, the difference would be 4.
    EXPECT_EQ(logs.count("canvas plugin failed; skipping"), failed + 2);  // the trap, twice
    const auto history = plugins::plugin_attention::history();
    // Counting by id tolerates entries for other plug-ins in the history.
    EXPECT_EQ(std::count(history.begin(), history.end(), "canvas-locked-out"), 1);
    EXPECT_EQ(std::count(history.begin(), history.end(), "canvas-traps"), 0);
}

// No plug-in here gives a usable answer: one hangs, one offers plain http, and one offers https on
// a private network address.
TEST_F(CanvasCommandsTest, AHungPluginIsSkippedAfterTheLimitAndAnUnsafeUrlIsNeverServed) {
    host->add(kCanvasWorld, "hangs", Behaviour::Hang, R"("https://late.example.com/c.mp4")");
    host->add(kCanvasWorld, "plain-http", Behaviour::Answer, R"("http://cdn.example.com/c.mp4")");
    host->add(kCanvasWorld, "private", Behaviour::Answer, R"("https://192.168.1.10/c.mp4")");
    auto& logs = LogCapture::instance();
    const auto timed_out = logs.count("canvas plugin timed out; skipping");
    const auto unsafe = logs.count("canvas plugin returned an unsafe url; skipping");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Succeeds(h.call("fetch_track_canvas", kFetchArgs), "null"));
    // With nothing usable to end it early, the lookup has to wait out the hung plug-in, so it
    // takes at least the limit.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kLimit);
    EXPECT_EQ(logs.count("canvas plugin timed out; skipping"), timed_out + 1);
    // Both rejected URLs log the same line, one for the scheme and one for the private host, so
    // the count rises by 2.
    EXPECT_EQ(logs.count("canvas plugin returned an unsafe url; skipping"), unsafe + 2);
}

TEST_F(CanvasCommandsTest, OfflineOrWithoutCanvasPluginsTheLookupFindsNothing) {
    EXPECT_TRUE(Succeeds(h.call("fetch_track_canvas", kFetchArgs), "null"));
    // Online, the plug-ins are listed even when there are none. This 1 is the baseline for the
    // offline check below.
    EXPECT_EQ(host->listings(), 1U);
    host->add(kCanvasWorld, "good", Behaviour::Answer, R"("https://cdn.example.com/c.mp4")");
    // Offline the lookup answers null before it even lists the plug-ins: the listing count stays
    // at 1 and the good plug-in is not called.
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(h.call("fetch_track_canvas", kFetchArgs), "null"));
    EXPECT_EQ(host->listings(), 1U);
    EXPECT_EQ(host->calls("good"), 0U);
    // The flag has to go back before the next step, since an offline lookup would not reach the
    // listing that is made to fail.
    offline::set_offline(false);
    // A single plug-in's failure is skipped, but failing to list the plug-ins fails the whole
    // command with the listing's message.
    host->fail_listing("plug-in settings unreadable");
    EXPECT_TRUE(Fails(h.call("fetch_track_canvas", kFetchArgs), R"("plug-in settings unreadable")"));

}

// The program's own runtime behind the look-up: the installed canvas plug-in is
// found by its world, run, and its answer read.
TEST_F(CanvasCommandsTest, TheLookupRunsTheInstalledCanvasPluginInTheRuntime) {
    // Builds a real runtime on folders of this test: the keys lie in the temporary directory, and
    // the plug-in folders come from the profile state's paths.
    plugins::host::PluginHostSetup setup;
    setup.services = std::make_shared<plugins::PluginServices>();
    setup.seal = std::make_shared<credential_store::ValueSeal>(credential_store::CredentialStore::open(tmp.path() / "keys"));
    setup.folders = plugins::folders_of(state->paths().plugin_paths());
    setup.app_pool = state->app_pool_handle();
    auto runtime = plugins::host::PluginHost::create(setup);
    ASSERT_TRUE(runtime) << runtime.error().to_string();
    plugins::EnricherCalls program_calls(*runtime);
    // The first function answers false, so no copy is fetched and the plug-in's URL comes back as
    // it is. That is why the download function can be left empty.
    const library::RemoteMediaCache no_cache{[] { return false; }, {}};
    const library::canvas::CanvasQuery query{"Ann", "Song", std::nullopt, 215000};
    // The result has two layers: the outer one tells whether the lookup failed, the inner one
    // whether a canvas was found. With no plug-in installed it succeeds and is empty.
    const auto none = library::canvas::fetch_track_canvas(program_calls, query, no_cache);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    // The plug-in is installed after the runtime was created, so the second lookup has to notice
    // it without a restart.
    write_plugin(setup.folders.plugins_dir, "art", plugin_manifest("art", "Art", "1.0.0", kCanvasWorld),
                 plugin_fixture("canvas"));
    const auto found = library::canvas::fetch_track_canvas(program_calls, query, no_cache);
    ASSERT_TRUE(found) << found.error().to_string();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->url, "https://example.org/canvas.mp4");
    EXPECT_EQ((*found)->plugin_id, "art");
}

// The cache's three answers, against a stand-in for the download.
TEST_F(CanvasCommandsTest, TheCacheServesItsCopyFallsBackToTheUrlOrSkipsARefusal) {
    using motion_cache::MediaCacheError;
    // One outcome of the download and the URL the lookup should then return; nullopt means that no
    // canvas is served.
    struct Case {
        const char* name;
        tl::expected<fs::path, MediaCacheError> download;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"stored", fs::path("/cache/canvas_cache/abc.mp4"), "/cache/canvas_cache/abc.mp4"},
        {"failed", tl::unexpected(MediaCacheError{MediaCacheError::Kind::Failed, "download x: HTTP 404 Not Found"}),
         "https://cdn.example.com/c.mp4"},
        {"refused", tl::unexpected(MediaCacheError{MediaCacheError::Kind::Refused, {}}), std::nullopt},
    };
    host->add(kCanvasWorld, "good", Behaviour::Answer, R"("https://cdn.example.com/c.mp4")");
    // A stored copy gives its local path, a failed download falls back to the plug-in's remote
    // URL, and a refused one gives no canvas although the plug-in answered.
    for (const auto& c : cases) {
        std::vector<std::string> downloaded;
        const library::RemoteMediaCache cache{[] { return true; },
                                              [&](std::string_view url) {
                                                  downloaded.emplace_back(url);
                                                  return c.download;
                                              }};
        auto found = library::canvas::fetch_track_canvas(*calls, {"Ann", "Song", "Album", std::nullopt}, cache);
        ASSERT_TRUE(found) << c.name;
        // The download is asked exactly once, for the plug-in's URL, in all three cases. The list
        // is new for each case, so calls do not add up.
        EXPECT_EQ(downloaded, std::vector<std::string>{"https://cdn.example.com/c.mp4"}) << c.name;
        // Asserted rather than expected, because the lines below dereference the result whenever a
        // URL is due.
        ASSERT_EQ(found->has_value(), c.url.has_value()) << c.name;
        if (c.url) {
            EXPECT_EQ((*found)->url, *c.url) << c.name;
            EXPECT_EQ((*found)->plugin_id, "good");
        }
    }
}

}  // namespace
}  // namespace larkspin::test

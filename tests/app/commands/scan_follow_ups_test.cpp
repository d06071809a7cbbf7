// What starts after a scan, through the command table on a real profile database
// with real audio files: the background analysis (its "analysis:progress" runs)
// and the enrichment pass (asked of a loopback MusicBrainz, seen in
// "enrichment_status"), after "scan_folder", "rescan_library" and
// "import_dropped".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/analysis/background.hpp"
#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/enrichment/engine_control.hpp"
#include "app/scan/folder/folder_fixture.hpp"
#include "support/enrichment_app.hpp"
#include "support/held_pool.hpp"
#include "support/json_value.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::enrichment::test {
namespace {

namespace fs = std::filesystem;
using larkspin::test::wait_until;

class ScanFollowUpsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        commands::register_artist_scan_commands(table);
        commands::register_scan_commands(table);
        commands::register_library_import_commands(table);
        commands::register_dropped_import_commands(table);
        analysis::install_background_analysis(*app);
        setting("enrichment.enabled", "true");
        setting("enrichment.fill_covers", "0");
        setting("audio.auto_analyze", "true");
        // Every album search finds one release that matches nothing: the pass
        // decides each album as "no_match".
        peer.plan(R"({"/ws/2/release": [{"body": "{\"releases\": [{\"id\": \"x\", \"title\": \"Zzz\"}]}"}]})");
        fs::copy(scan::folder::folder_fixture(), music.path(), fs::copy_options::recursive);
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        put("INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, ?)", music.path().string());
    }

    // Waits until every job the commands started has ended: the enrichment pass
    // and the analysis both run on the blocking pool.
    void settle() {
        ASSERT_TRUE(wait_until([] { return !engine::is_running(); }));
        ASSERT_TRUE(larkspin::test::pool_drained(*app->runtime, kBlockingThreads));
        ASSERT_TRUE(wait_until([] { return !engine::is_running(); }));
    }

    // Background analysis runs since the last call: each ends with one progress
    // event that names no current track.
    std::size_t analysis_runs() {
        std::size_t runs = 0;
        for (const auto& event : take_events())
            if (event.starts_with("analysis:progress ") && event.find(R"("current_track_id":null)") != std::string::npos)
                ++runs;
        return runs;
    }

    // Albums the pass has asked MusicBrainz about (none matched).
    wire::Value albums_decided() {
        return larkspin::test::parse_json(call("enrichment_status").json)["stats"]["albums_no_match"];
    }

    larkspin::test::TempDir music;
};

TEST_F(ScanFollowUpsTest, AScanFolderThatAddsStartsOneAnalysisAndAPassAndOneThatAddsNothingOnlyThePass) {
    const auto first = call("scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_TRUE(first.ok) << first.json;
    ASSERT_EQ(larkspin::test::parse_json(first.json)["added"], 4);
    // The pass asked MusicBrainz about the new albums and recorded its answers.
    ASSERT_TRUE(wait_until([&] { return albums_decided() == 2; })) << call("enrichment_status").json;
    settle();
    EXPECT_EQ(analysis_runs(), 1u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM track_analysis"), "4\n");

    // Nothing new: the pass runs again, the analysis does not.
    const std::size_t searches = requests_starting("GET /ws/2/release?");
    const auto second = call("scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_TRUE(second.ok) << second.json;
    ASSERT_EQ(larkspin::test::parse_json(second.json)["added"], 0);
    ASSERT_TRUE(wait_until([&] { return !events_named("enrichment:changed").empty(); }));
    settle();
    EXPECT_EQ(analysis_runs(), 0u);
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), searches);  // the albums are decided already
}

TEST_F(ScanFollowUpsTest, ARescanThatAddsNothingStartsThePassButNoAnalysis) {
    ASSERT_TRUE(call("rescan_library", R"({"libraryId":1,"deep":false})").ok);
    ASSERT_TRUE(wait_until([&] { return albums_decided() == 2; }));
    settle();
    EXPECT_EQ(analysis_runs(), 1u);

    const auto again = call("rescan_library", R"({"libraryId":1,"deep":true})");
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(larkspin::test::parse_json(again.json)["added"], 0);
    ASSERT_TRUE(wait_until([&] { return !events_named("enrichment:changed").empty(); }));
    settle();
    EXPECT_EQ(analysis_runs(), 0u);
}

TEST_F(ScanFollowUpsTest, AnImportThatAddsNothingStartsNeither) {
    larkspin::test::TempDir home;
    const larkspin::test::ScopedEnv env{
        {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home.path() / ".config").string()}}};
    larkspin::test::TempDir dropped;
    fs::copy(music.path() / "Album", dropped.path() / "Album", fs::copy_options::recursive);
    const auto paths = R"({"libraryId":1,"paths":[")" + (dropped.path() / "Album").string() + R"("]})";
    const auto first = call("import_dropped", paths);
    ASSERT_TRUE(first.ok) << first.json;
    ASSERT_EQ(larkspin::test::parse_json(first.json)["scan"]["added"], 3);
    ASSERT_TRUE(wait_until([&] { return albums_decided() == 1; }));
    settle();
    EXPECT_EQ(analysis_runs(), 1u);

    // Every copy is there already: the folder is scanned, nothing is added.
    const std::size_t requests = peer.request_count();
    const auto second = call("import_dropped", paths);
    ASSERT_TRUE(second.ok) << second.json;
    ASSERT_EQ(larkspin::test::parse_json(second.json)["already_copied"], 3);
    ASSERT_EQ(larkspin::test::parse_json(second.json)["scan"]["added"], 0);
    settle();
    EXPECT_TRUE(events_named("enrichment:changed").empty());
    EXPECT_EQ(analysis_runs(), 0u);
    EXPECT_EQ(peer.request_count(), requests);
}

}  // namespace
}  // namespace larkspin::enrichment::test

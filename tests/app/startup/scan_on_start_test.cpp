// The scan at start-up on a real profile: off unless the profile asks for it,
// and then every library folder in ascending id order, whatever order the
// folders were added in; the background analysis and the enrichment pass (asked
// of a loopback MusicBrainz) start after it, and also when it is off.
#include "app/startup/scan_on_start.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/profiles/fixture.hpp"
#include "app/scan/folder/folder_fixture.hpp"
#include "app/state/activation.hpp"
#include "core/db/pool.hpp"
#include "core/wire/codec.hpp"
#include "support/enrichment_app.hpp"
#include "support/held_pool.hpp"
#include "support/json_value.hpp"
#include "support/log_capture.hpp"
#include "app/analysis/background.hpp"
#include "app/enrichment/engine_control.hpp"

namespace larkspin::startup {
namespace {

namespace fs = std::filesystem;

// Gives each test an active profile with library 1 and three folders. A test writes the setting
// through run(), calls scan_on_start and reads back from the emitted progress events which folders
// were scanned, and in what order.
class ScanOnStartTest : public test::ProfilesFixture {
protected:
    void SetUp() override {
        ProfilesFixture::SetUp();
        ASSERT_TRUE(state::activate_profile(*state, create("Ann")));
        const auto album = scan::folder::folder_fixture() / "Album";
        run("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        // Added out of order on purpose: a scan that followed the order of insertion would report
        // 3, 1, 2 and fail the first test.
        for (const int id : {3, 1, 2}) {
            const fs::path folder = music.path() / std::to_string(id);
            fs::create_directories(folder);
            fs::copy_file(album / "01.flac", folder / "01.flac");
            run("INSERT INTO library_folder (id, library_id, path) VALUES (" + std::to_string(id) + ", 1, '" +
                folder.string() + "')");
        }
    }

    // A failed assertion here returns from this helper only. The test is marked as failed, but its
    // body runs on.
    void run(const std::string& sql) {
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        auto done = active->first->with_connection([&](db::SqliteConnection& c) { return c.exec(sql); });
        ASSERT_TRUE(done) << done.error().message;
    }

    // The folders in the order their scans started.
    std::vector<std::int64_t> scanned_folders() {
        std::vector<std::int64_t> order;
        for (const auto& event : h.take_events()) {
            if (event.name != "scan:progress") continue;
            const auto at = event.payload_json.find("\"folder_id\":");
            // The key with its quotes and colon is 12 characters long, so the text starts at the
            // number, and stoll stops at the first character that is no digit.
            const auto id = std::stoll(event.payload_json.substr(at + 12));
            // Drops only neighbouring repeats: events for 1, 1, 2, 3 give 1, 2, 3, while 1, 2, 1
            // stays as it is, so scans that interleave would show.
            if (order.empty() || order.back() != id) order.push_back(id);
        }
        return order;
    }

    // Parent of the directories whose paths the library_folder rows hold.
    test::TempDir music;
};

TEST_F(ScanOnStartTest, ScansEveryFolderInIdOrderOnlyWhenAsked) {
    // No setting row: nothing is scanned.
    scan_on_start(*state, h.app.get());
    EXPECT_TRUE(scanned_folders().empty());

    // Near misses count as off too: the value is matched by case, so "TRUE" does not switch the
    // scan on.
    for (const auto* off : {"false", "0", "yes", "TRUE"}) {
        run(std::string("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
                        "VALUES ('library.scan_on_start', '") + off + "', 'bool', 1)");
        scan_on_start(*state, h.app.get());
        EXPECT_TRUE(scanned_folders().empty()) << off;
    }

    run("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
        "VALUES ('library.scan_on_start', 'true', 'bool', 1)");
    scan_on_start(*state, h.app.get());
    // Read without waiting, so the scans must have ended, or at least reported, by the time
    // scan_on_start returns.
    EXPECT_EQ(scanned_folders(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(ScanOnStartTest, AFolderThatFailsDoesNotStopTheOthers) {
    run("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
        "VALUES ('library.scan_on_start', '1', 'bool', 1)");
    // Only the directory goes. Its library_folder row stays, so folder 2 is still picked and its
    // scan fails.
    fs::remove_all(music.path() / "2");
    // The space at the end keeps folder_id=2 from also matching an id such as 20.
    constexpr std::string_view kFolderFailed =
        "larkspin_lib::startup::setup: scan-on-start: folder scan failed folder_id=2 ";
    auto& logs = test::LogCapture::instance();
    // The capture is shared by the tests of the process, so the count is compared with its value
    // before the call.
    const auto before = logs.count(kFolderFailed);
    scan_on_start(*state, h.app.get());
    const auto order = scanned_folders();
    // Must be fatal: front() and back() on an empty vector are undefined.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 3);
    EXPECT_EQ(logs.count(kFolderFailed), before + 1);
}

TEST_F(ScanOnStartTest, ASettingThatCannotBeReadIsOffWithoutAMessage) {
    constexpr std::string_view kKeyWarned = "key=library.scan_on_start";
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count(kKeyWarned);
    // With the table renamed the query itself fails, which is a different case from a missing row.
    run("ALTER TABLE profile_setting RENAME TO profile_setting_gone");
    scan_on_start(*state, h.app.get());
    EXPECT_TRUE(scanned_folders().empty());
    EXPECT_EQ(logs.count(kKeyWarned), before);
}

TEST_F(ScanOnStartTest, WithoutAnActiveProfileNothingHappens) {
    state::deactivate(*state);
    scan_on_start(*state, h.app.get());
    EXPECT_TRUE(scanned_folders().empty());
}

class ScanOnStartFollowUpsTest : public enrichment::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only; without this check
        // the lines below would use a half-built fixture.
        if (HasFatalFailure()) return;
        analysis::install_background_analysis(*app);
        setting("enrichment.enabled", "true");
        setting("audio.auto_analyze", "true");
        // The one release on offer, "Zzz", fits neither album of the fixture, so the pass ends
        // with both counted in albums_no_match.
        peer.plan(R"({"/ws/2/release": [{"body": "{\"releases\": [{\"id\": \"x\", \"title\": \"Zzz\"}]}"}]})");
        fs::copy(scan::folder::folder_fixture(), music.path(), fs::copy_options::recursive);
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        put("INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, ?)", music.path().string());
    }

    // Waits for the pass and the analysis to end; the number of analysis runs.
    std::size_t follow_ups_ended() {
        // The count comes first because is_running() is also false before the pass has begun.
        // EXPECT is used since a fatal assertion cannot stand in a function that returns a value.
        EXPECT_TRUE(larkspin::test::wait_until([&] {
            return larkspin::test::parse_json(call("enrichment_status").json)["stats"]["albums_no_match"] == 2;
        }));
        EXPECT_TRUE(larkspin::test::wait_until([] { return !enrichment::engine::is_running(); }));
        EXPECT_TRUE(larkspin::test::pool_drained(*app->runtime, kBlockingThreads));
        std::size_t runs = 0;
        // Counts only progress events without a current track, so one run over four tracks adds 1,
        // not 4.
        for (const auto& event : take_events())
            runs += event.starts_with("analysis:progress ") && event.find(R"("current_track_id":null)") != std::string::npos;
        return runs;
    }

    larkspin::test::TempDir music;
};

TEST_F(ScanOnStartFollowUpsTest, ThePassesStartAfterTheScanAndWithoutIt) {
    setting("library.scan_on_start", "true");
    scan_on_start(*state, app.get());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM track"), "4\n");
    EXPECT_EQ(follow_ups_ended(), 1u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM track_analysis"), "4\n");
}

TEST_F(ScanOnStartFollowUpsTest, ThePassesStartWhenTheScanIsOff) {
    // Tracks from an earlier session, not yet analysed nor matched.
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    // Scans folder 1 directly, so its tracks exist although the setting below keeps scan_on_start
    // from scanning.
    ASSERT_TRUE(scan::folder::scan_one_folder(**pool, tmp.path() / "artwork", 1, nullptr, false));
    setting("library.scan_on_start", "false");
    scan_on_start(*state, app.get());
    EXPECT_EQ(follow_ups_ended(), 1u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM track_analysis"), "4\n");
}

}  // namespace
}  // namespace larkspin::startup

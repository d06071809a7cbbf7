// The "scan_folder" command through the real command table, on a real
// application state whose active profile holds one library folder.
#include <gtest/gtest.h>

#include "app/profiles/fixture.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/state/activation.hpp"
#include "core/db/pool.hpp"
#include "folder_fixture.hpp"
#include "support/log_capture.hpp"
#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"

namespace larkspin::scan::folder {
namespace {

// Registers the scan commands but activates no profile, so each test chooses whether one is active
// before it goes through h.call.
class ScanFolderCommandTest : public test::ProfilesFixture {
protected:
    void SetUp() override {
        ProfilesFixture::SetUp();
        commands::register_artist_scan_commands(h.table);
        commands::register_scan_commands(h.table);
    }

    // Writes the library and folder rows straight into the active profile's database and answers
    // the new folder's id. A profile must be active first; without one the expectation fails and
    // the answer is 0, as it is when an insert fails.
    std::int64_t profile_folder(const std::filesystem::path& root) {
        auto active = state->active_profile();
        EXPECT_TRUE(active);
        if (!active) return 0;
        auto& pool = *active->first;
        std::int64_t folder = 0;
        auto made = pool.with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
            if (auto done = c.execute("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1)");
                !done)
                return done;
            // Read before the next insert, because last_insert_rowid() then gives the folder's id
            // instead.
            const std::int64_t library = c.last_insert_rowid();
            if (auto done = c.execute("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", library,
                                      root.string());
                !done)
                return done;
            folder = c.last_insert_rowid();
            return {};
        });
        EXPECT_TRUE(made);
        return folder;
    }

    test::TempDir music;
};

TEST_F(ScanFolderCommandTest, AnswersTheSummaryOfTheActiveProfilesScan) {
    std::filesystem::copy(folder_fixture(), music.path(), std::filesystem::copy_options::recursive);
    // Must come before profile_folder(), which writes to whichever profile is active.
    ASSERT_TRUE(state::activate_profile(*state, create("Ann")));
    // The background analysis follows a scan that added tracks, and only such a scan.
    int analyses = 0;
    // The hook only counts its calls, and is in place before the first scan so that none is
    // missed.
    h.app->state->manage(std::make_shared<analysis::BackgroundAnalysisHook>(
        analysis::BackgroundAnalysisHook{[&](const framework::AppHandle*) { ++analyses; }}));
    const auto folder = profile_folder(music.path());
    // Both strings stop before the closing brace, and each use appends the rest: folder 1 with
    // `,"deep":false}` gives `{"folderId":1,"deep":false}`.
    const std::string args = R"({"folderId":)" + std::to_string(folder);
    const std::string head = R"({"folder_id":)" + std::to_string(folder);

    EXPECT_TRUE(test::Succeeds(h.call("scan_folder", args + R"(,"deep":false})"),
                               head + R"(,"scanned":4,"added":4,"updated":0,"skipped":0,"errors":0,)"
                                      R"("removed":0,"moved":0,"cancelled":false})"));
    EXPECT_EQ(analyses, 1);
    // Deep: every file is read again and found unchanged.
    EXPECT_TRUE(test::Succeeds(h.call("scan_folder", args + R"(,"deep":true})"),
                               head + R"(,"scanned":4,"added":0,"updated":0,"skipped":4,"errors":0,)"
                                      R"("removed":0,"moved":0,"cancelled":false})"));
    // Still 1, not 2: the deep scan added 0 tracks, so the hook was not called again.
    EXPECT_EQ(analyses, 1);
    // One progress event from either scan is enough; their number and contents are not checked.
    bool progressed = false;
    for (const auto& event : h.take_events()) progressed = progressed || event.name == "scan:progress";
    EXPECT_TRUE(progressed);

    // A failed scan is answered with its error; the command logs nothing of its own.
    auto& logs = test::LogCapture::instance();
    // The log capture is a shared instance that may already hold such a line, so the count is
    // compared with its earlier value, not with zero.
    const auto logged_before = logs.count("scan failed folder_id=99999");
    const auto missing = h.call("scan_folder", R"({"folderId":99999,"deep":false})");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.json.find("folder 99999 not found"), std::string::npos) << missing.json;
    EXPECT_EQ(logs.count("scan failed folder_id=99999"), logged_before);
}

// No profile is activated here, so the call must fail for that reason, whatever folder id it
// names.
TEST_F(ScanFolderCommandTest, WithoutAnActiveProfileNothingIsScanned) {
    const auto answer = h.call("scan_folder", R"({"folderId":1,"deep":false})");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("no profile is currently active"), std::string::npos) << answer.json;
}

}  // namespace
}  // namespace larkspin::scan::folder

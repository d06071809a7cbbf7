// Scans that meet other writers of the same folder: a second scan of the folder
// at the same time, and the folder's removal from its library while it is being
// scanned. Each scan is held at its 25th file, inside its write transaction,
// until the other writer waits for the database, so the two interleave the same
// way on every run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/library/libraries/remove.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/db/write_lock.hpp"
#include "folder_fixture.hpp"
#include "support/wait.hpp"

namespace larkspin::scan::folder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OverlappingScansTest : public FolderScanTest {
protected:
    void SetUp() override {
        FolderScanTest::SetUp();
        for (int i = 0; i < 40; ++i)
            fs::copy_file(music.path() / "single.mp3", music.path() / ("copy" + std::to_string(i) + ".mp3"));
    }

    // Runs `start_other` once, from the first scan to reach its 25th file, and
    // holds that scan there until the other writer waits for the write lock.
    framework::Subscription at_25th_file(std::function<void()> start_other) {
        return app->events->listen("scan:progress", [this, start_other](const framework::Event& event) {
            if (event.payload_json.find("\"current\":25,") == std::string::npos || held.exchange(true)) return;
            const std::uint64_t waited_before = lock_waiters::writer_waiting_at_us();
            start_other();
            EXPECT_TRUE(test::wait_until([&] { return lock_waiters::writer_waiting_at_us() > waited_before; }, 10s));
        });
    }

    tl::expected<ScanSummary, AppError> run_scan() {
        return scan_one_folder(db.pool(), artwork.path(), folder, app.get(), false);
    }

    std::atomic<bool> held{false};
};

TEST_F(OverlappingScansTest, TwoScansOfOneFolderBothAnswerAndStoreEachFileOnce) {
    std::future<tl::expected<ScanSummary, AppError>> second;
    auto hold = at_25th_file([&] { second = std::async(std::launch::async, [this] { return run_scan(); }); });
    const auto first = run_scan();
    ASSERT_TRUE(second.valid());
    const auto other = second.get();

    ASSERT_TRUE(first) << first.error().to_string();
    ASSERT_TRUE(other) << other.error().to_string();
    for (const ScanSummary& s : {*first, *other}) {
        EXPECT_EQ(s.errors, 0u);
        EXPECT_FALSE(s.cancelled);
        EXPECT_EQ(s.scanned, 44u);
        EXPECT_EQ(s.added + s.skipped + s.updated, 44u);
        EXPECT_EQ(s.moved, 0u);
    }
    EXPECT_EQ(first->added + other->added, 44u);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track"), 44);
    EXPECT_EQ(db.integer("SELECT COUNT(DISTINCT file_path) FROM track"), 44);
    EXPECT_EQ(available_tracks(), 44);
}

TEST_F(OverlappingScansTest, RemovingTheFolderDuringItsScanEndsTheScanAsCancelledAndLeavesNoRow) {
    watcher::FolderWatcher watcher(watcher::WatcherOptions{});
    std::future<tl::expected<void, AppError>> removal;
    auto hold = at_25th_file([&] {
        removal = std::async(std::launch::async,
                             [&] { return library::remove_folder(folder, app.get(), watcher, db.pool()); });
    });
    const auto summary = run_scan();
    ASSERT_TRUE(removal.valid());
    const auto removed = removal.get();

    ASSERT_TRUE(removed) << removed.error().to_string();
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_TRUE(summary->cancelled);
    EXPECT_EQ(summary->errors, 0u);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE folder_id = ?", folder), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM library_folder WHERE id = ?", folder), 0);
    EXPECT_EQ(db.text("SELECT group_concat(\"table\") FROM pragma_foreign_key_check"), std::nullopt);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM profile_setting WHERE key LIKE ?",
                         "scan.%." + std::to_string(folder)),
              0);
    std::lock_guard lock(events_mutex);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().done);
    EXPECT_TRUE(events.back().cancelled);
}

}  // namespace
}  // namespace larkspin::scan::folder

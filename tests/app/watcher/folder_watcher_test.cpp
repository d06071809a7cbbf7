// The folder watcher over real temporary folders: real changes lead to one
// rescan per burst once the folder is quiet, missing folders are armed when they
// appear, and the watches follow the profile's watched folders across a switch.
// Counts are checked, never durations: "no further rescan" is checked after a
// wait well beyond the quiet period.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/watcher/folder_watcher.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "support/log_value.hpp"

namespace larkspin::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = FolderWatcher::EntryState;

// The watcher's quiet period, shortened from the program's 1.5 s: a burst of
// changes here takes a few milliseconds.
constexpr auto kQuiet = 500ms;
// Four quiet periods, so a rescan that was still due has happened.
constexpr auto kSettle = 4 * kQuiet;

// Stands in for the folder scan: counts rescans per folder and can hold a
// rescan open until the test lets it finish.
class Rescans {
public:
    RescanFolder callback() {
        return [this](std::int64_t folder_id, std::int64_t) {
            std::unique_lock lock(mutex_);
            ++started_[folder_id];
            gate_.wait(lock, [this] { return open_; });
            ++finished_[folder_id];
        };
    }
    int started(std::int64_t id) {
        std::lock_guard lock(mutex_);
        return started_[id];
    }
    int finished(std::int64_t id) {
        std::lock_guard lock(mutex_);
        return finished_[id];
    }
    void hold() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        gate_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = true;
    std::map<std::int64_t, int> started_;
    std::map<std::int64_t, int> finished_;
};

void write_file(const fs::path& p) { std::ofstream(p) << "audio"; }

class FolderWatcherTest : public ::testing::Test {
protected:
    WatcherOptions options(std::chrono::milliseconds rearm = 60s) {
        return WatcherOptions{rescans.callback(), kQuiet, rearm};
    }
    test::LogCapture& logs = test::LogCapture::instance();
    Rescans rescans;
    test::TempDir dir;
};

TEST_F(FolderWatcherTest, BurstOfChangesGivesExactlyOneRescanAfterTheQuietPeriod) {
    FolderWatcher watcher(options());
    watcher.watch_folder(1, 10, dir.path());
    ASSERT_EQ(watcher.state_of(1), State::Armed);
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(1), 0);  // arming alone does not scan

    for (int i = 0; i < 30; ++i) write_file(dir.path() / ("t" + std::to_string(i) + ".flac"));
    fs::rename(dir.path() / "t0.flac", dir.path() / "renamed.flac");
    fs::remove(dir.path() / "t1.flac");
    ASSERT_TRUE(test::wait_until([&] { return rescans.finished(1) == 1; }, 30s));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(1), 1);
}

TEST_F(FolderWatcherTest, FoldersCreatedAfterArmingAreWatchedToo) {
    FolderWatcher watcher(options());
    watcher.watch_folder(1, 10, dir.path());
    fs::create_directories(dir.path() / "artist" / "album");
    ASSERT_TRUE(test::wait_until([&] { return rescans.finished(1) == 1; }, 30s));
    write_file(dir.path() / "artist" / "album" / "01.mp3");
    EXPECT_TRUE(test::wait_until([&] { return rescans.finished(1) == 2; }, 30s));
}

TEST_F(FolderWatcherTest, ChangesDuringARescanGiveExactlyOneMoreRescan) {
    FolderWatcher watcher(options());
    watcher.watch_folder(1, 10, dir.path());
    rescans.hold();
    write_file(dir.path() / "first.flac");
    ASSERT_TRUE(test::wait_until([&] { return rescans.started(1) == 1; }, 30s));
    for (int i = 0; i < 10; ++i) write_file(dir.path() / ("during" + std::to_string(i) + ".flac"));
    // Let the notifier deliver them before the running rescan ends.
    std::this_thread::sleep_for(500ms);
    rescans.release();
    ASSERT_TRUE(test::wait_until([&] { return rescans.finished(1) == 2; }, 30s));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(1), 2);
}

TEST_F(FolderWatcherTest, UnwatchingDuringTheQuietPeriodCancelsTheRescan) {
    FolderWatcher watcher(options());
    watcher.watch_folder(1, 10, dir.path());
    write_file(dir.path() / "a.flac");
    watcher.unwatch_folder(1);
    EXPECT_EQ(watcher.state_of(1), State::Absent);
    write_file(dir.path() / "b.flac");
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(1), 0);
}

TEST_F(FolderWatcherTest, StopDuringARescanNeitherWaitsForItNorStartsAnother) {
    FolderWatcher watcher(options());
    watcher.watch_folder(1, 10, dir.path());
    rescans.hold();
    write_file(dir.path() / "a.flac");
    ASSERT_TRUE(test::wait_until([&] { return rescans.started(1) == 1; }, 30s));
    write_file(dir.path() / "b.flac");
    // The rescan is held open: stopping must return without waiting for it (a
    // profile switch must not wait for a long scan).
    watcher.stop_all();
    EXPECT_EQ(watcher.state_of(1), State::Absent);
    EXPECT_EQ(rescans.finished(1), 0);
    rescans.release();
    ASSERT_TRUE(test::wait_until([&] { return rescans.finished(1) == 1; }, 30s));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(1), 1);
}

TEST_F(FolderWatcherTest, WatchingAgainReplacesTheOldWatch) {
    FolderWatcher watcher(options());
    watcher.watch_folder(1, 10, dir.path());
    watcher.watch_folder(1, 10, dir.path());
    write_file(dir.path() / "a.flac");
    ASSERT_TRUE(test::wait_until([&] { return rescans.finished(1) == 1; }, 30s));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(1), 1);
}

TEST_F(FolderWatcherTest, MissingFolderWaitsAndIsArmedAndRescannedWhenItAppears) {
    const fs::path later = dir.path() / "later";
    // The interval in the text is the configured one (0 s when shortened for the test).
    const std::string warning = "folder watcher not armed; trying again every 0s folder_id=2 path=" + test::log_value(later.string());
    const auto warned = logs.count(warning);
    FolderWatcher watcher(options(100ms));
    watcher.watch_folder(2, 20, later);
    EXPECT_EQ(watcher.state_of(2), State::Waiting);
    std::this_thread::sleep_for(500ms);  // several re-arm rounds while it is missing
    EXPECT_EQ(logs.count(warning), warned + 1);

    fs::create_directories(later);
    ASSERT_TRUE(test::wait_until([&] { return watcher.state_of(2) == State::Armed; }, 30s));
    EXPECT_TRUE(test::wait_until(
        [&] { return logs.count("watched folder is back; watching it again folder_id=2 library_id=20") == 1U; }));
    // Rescanned once although nothing changed inside it.
    ASSERT_TRUE(test::wait_until([&] { return rescans.finished(2) == 1; }, 30s));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(2), 1);
}

TEST_F(FolderWatcherTest, PathNamingAFileWaitsLikeAMissingFolder) {
    write_file(dir.path() / "not-a-folder");
    FolderWatcher watcher(options());
    watcher.watch_folder(3, 30, dir.path() / "not-a-folder");
    EXPECT_EQ(watcher.state_of(3), State::Waiting);
    EXPECT_GE(logs.count("folder watcher not armed; trying again every 60s folder_id=3 "), 1U);
    EXPECT_GE(logs.count("folder_id=3 path=" + test::log_value((dir.path() / "not-a-folder").string()) +
                         " err=\"watch path is not a directory: "),
              1U);
}

TEST_F(FolderWatcherTest, UnwatchedWaitingFolderIsNeverArmed) {
    const fs::path later = dir.path() / "later";
    FolderWatcher watcher(options(100ms));
    watcher.watch_folder(4, 40, later);
    watcher.unwatch_folder(4);
    fs::create_directories(later);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(watcher.state_of(4), State::Absent);
    EXPECT_EQ(rescans.started(4), 0);
}

TEST_F(FolderWatcherTest, StopAllLogsOnceWithTheNumberRemoved) {
    FolderWatcher watcher(options());
    const auto before = logs.count("stopped all folder watchers");
    watcher.stop_all();
    EXPECT_EQ(logs.count("stopped all folder watchers"), before);
    fs::create_directories(dir.path() / "a");
    watcher.watch_folder(1, 10, dir.path());
    watcher.watch_folder(2, 10, dir.path() / "a");
    watcher.watch_folder(3, 10, dir.path() / "missing");
    const auto unwatched = logs.count("folder watcher stopped folder_id=99");
    watcher.unwatch_folder(99);  // no entry: nothing happens
    EXPECT_EQ(logs.count("folder watcher stopped folder_id=99"), unwatched);
    watcher.stop_all();
    EXPECT_EQ(logs.count("larkspin_lib::watcher: stopped all folder watchers count=3"), 1U);
    EXPECT_EQ(logs.count("stopped all folder watchers"), before + 1);
    for (std::int64_t id : {1, 2, 3}) EXPECT_EQ(watcher.state_of(id), State::Absent);
}

// Two profiles, each with its watched folders in its own database.
class ProfileSwitch : public FolderWatcherTest {
protected:
    // Folder ids are given so that the two profiles' folders never share one.
    std::int64_t add_folder(test::ProfileDb& profile, std::int64_t id, const fs::path& path, bool watched) {
        fs::create_directories(path);
        const auto library = profile.insert("INSERT INTO library (name, created_at, updated_at) VALUES ('l', 0, 0)");
        profile.exec("INSERT INTO library_folder (id, library_id, path, is_watched) VALUES (?, ?, ?, ?)", id, library,
                     path.string(), watched ? 1 : 0);
        return id;
    }
    test::ProfileDb first;
    test::ProfileDb second;
};

TEST_F(ProfileSwitch, SwitchStopsTheOldProfilesWatchesAndRestoresTheNewOnes) {
    const auto old_watched = add_folder(first, 11, dir.path() / "old", true);
    const auto old_plain = add_folder(first, 12, dir.path() / "old-plain", false);
    const auto new_watched = add_folder(second, 21, dir.path() / "new", true);

    FolderWatcher watcher(options());
    ASSERT_TRUE(watcher.load_watched_folders(first.pool()));
    EXPECT_EQ(watcher.state_of(old_watched), State::Armed);
    EXPECT_EQ(watcher.state_of(old_plain), State::Absent);

    // The switch: stop everything, then restore the new profile's folders.
    watcher.stop_all();
    ASSERT_TRUE(watcher.load_watched_folders(second.pool()));
    EXPECT_EQ(watcher.state_of(new_watched), State::Armed);
    EXPECT_EQ(watcher.state_of(old_watched), State::Absent);

    write_file(dir.path() / "old" / "a.flac");
    write_file(dir.path() / "new" / "b.flac");
    ASSERT_TRUE(test::wait_until([&] { return rescans.finished(new_watched) == 1; }, 30s));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(rescans.started(new_watched), 1);
    EXPECT_EQ(rescans.started(old_watched), 0);
}

TEST_F(ProfileSwitch, FailedQueryTouchesNoFolder) {
    const auto watched = add_folder(first, 11, dir.path() / "old", true);
    FolderWatcher watcher(options());
    ASSERT_TRUE(watcher.load_watched_folders(first.pool()));
    first.exec("ALTER TABLE library_folder RENAME TO library_folder_gone");
    auto loaded = watcher.load_watched_folders(first.pool());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().to_string().rfind("database error: ", 0), 0U) << loaded.error().to_string();
    EXPECT_EQ(watcher.state_of(watched), State::Armed);  // the watch from before is left alone
}

// The rows are read by column name: a path stored as another type fails the
// load with the database error, and no folder of the profile is touched.
TEST_F(ProfileSwitch, AStoredPathOfAnotherTypeFailsTheLoad) {
    const auto good = add_folder(first, 11, dir.path() / "old", true);
    const auto typed = add_folder(first, 12, dir.path() / "typed", true);
    first.exec("UPDATE library_folder SET path = CAST(path AS BLOB) WHERE id = ?", typed);
    FolderWatcher watcher(options());
    auto loaded = watcher.load_watched_folders(first.pool());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().to_string().rfind("database error: ", 0), 0U) << loaded.error().to_string();
    EXPECT_EQ(watcher.state_of(good), State::Absent);
    EXPECT_EQ(watcher.state_of(typed), State::Absent);
}

TEST_F(ProfileSwitch, ProfileWithoutWatchedFoldersLoadsNothing) {
    const auto plain = add_folder(first, 13, dir.path() / "plain", false);
    FolderWatcher watcher(options());
    EXPECT_TRUE(watcher.load_watched_folders(first.pool()));
    EXPECT_EQ(watcher.state_of(plain), State::Absent);
}

}  // namespace
}  // namespace larkspin::watcher

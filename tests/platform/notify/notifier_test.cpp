// The recursive notifier over a real temporary folder: real files created,
// renamed and removed, folders appearing after the watch began, lost-event
// overflow and refused roots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/notify/notifier.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::notify {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Everything the notifier reported, safe to read from the test thread.
class Recorder {
public:
    Handler handler() {
        return Handler{[this](const Change& c) {
                           std::unique_lock lock(mutex_);
                           gate_.wait(lock, [this] { return open_; });
                           changes_.push_back(c);
                       },
                       [this](const NotifyError& e) {
                           std::lock_guard lock(mutex_);
                           errors_.push_back(e.message);
                       }};
    }
    bool saw(ChangeKind kind, const fs::path& path) {
        std::lock_guard lock(mutex_);
        return std::any_of(changes_.begin(), changes_.end(), [&](const Change& c) {
            return c.kind == kind && std::find(c.paths.begin(), c.paths.end(), path) != c.paths.end();
        });
    }
    bool saw_rescan_needed() {
        std::lock_guard lock(mutex_);
        return std::any_of(changes_.begin(), changes_.end(), [](const Change& c) { return c.rescan_needed; });
    }
    bool saw_path_under(const fs::path& dir) {
        std::lock_guard lock(mutex_);
        return std::any_of(changes_.begin(), changes_.end(), [&](const Change& c) {
            return std::any_of(c.paths.begin(), c.paths.end(), [&](const fs::path& p) {
                return p.parent_path() == dir;
            });
        });
    }
    // While closed, the notifier's thread stops in the first callback, so the
    // kernel queue fills up behind it.
    void close_gate() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open_gate() {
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
    std::vector<Change> changes_;
    std::vector<std::string> errors_;
};

void write_file(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

TEST(Notifier, ReportsCreationRenameAndRemovalOfFilesInTheRoot) {
    test::TempDir dir;
    Recorder rec;
    auto n = Notifier::create(rec.handler());
    ASSERT_TRUE(n) << n.error().message;
    ASSERT_TRUE((*n)->watch_recursive(dir.path()));

    write_file(dir.path() / "a.flac");
    EXPECT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Create, dir.path() / "a.flac"); }));
    fs::rename(dir.path() / "a.flac", dir.path() / "b.flac");
    EXPECT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Modify, dir.path() / "a.flac"); }));
    EXPECT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Modify, dir.path() / "b.flac"); }));
    fs::remove(dir.path() / "b.flac");
    EXPECT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Remove, dir.path() / "b.flac"); }));
}

TEST(Notifier, WatchesExistingAndLaterFoldersAtEveryDepth) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "old" / "deep");
    Recorder rec;
    auto n = Notifier::create(rec.handler());
    ASSERT_TRUE(n);
    ASSERT_TRUE((*n)->watch_recursive(dir.path()));
    EXPECT_EQ((*n)->watch_count(), 3U);

    write_file(dir.path() / "old" / "deep" / "t.mp3");
    EXPECT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Create, dir.path() / "old" / "deep" / "t.mp3"); }));

    // Created in one go after the watch began: the inner folders may exist before
    // their parent's watch does, so the notifier must list them when it adds it.
    const fs::path fresh = dir.path() / "new" / "a" / "b";
    fs::create_directories(fresh);
    ASSERT_TRUE(test::wait_until([&] { return (*n)->watch_count() == 6U; }));
    write_file(fresh / "late.ogg");
    EXPECT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Create, fresh / "late.ogg"); }));
}

TEST(Notifier, FolderMovedOutLosesItsWatchesAndFolderMovedInGainsThem) {
    test::TempDir dir;
    test::TempDir outside;
    fs::create_directories(dir.path() / "album" / "cd1");
    fs::create_directories(outside.path() / "incoming" / "cd2");
    Recorder rec;
    auto n = Notifier::create(rec.handler());
    ASSERT_TRUE(n);
    ASSERT_TRUE((*n)->watch_recursive(dir.path()));
    ASSERT_EQ((*n)->watch_count(), 3U);

    fs::rename(dir.path() / "album", outside.path() / "album");
    EXPECT_TRUE(test::wait_until([&] { return (*n)->watch_count() == 1U; }));
    fs::rename(outside.path() / "incoming", dir.path() / "incoming");
    EXPECT_TRUE(test::wait_until([&] { return (*n)->watch_count() == 3U; }));
    write_file(dir.path() / "incoming" / "cd2" / "t.wav");
    EXPECT_TRUE(
        test::wait_until([&] { return rec.saw(ChangeKind::Create, dir.path() / "incoming" / "cd2" / "t.wav"); }));
    // The moved-out folder is no longer reported.
    write_file(outside.path() / "album" / "cd1" / "gone.wav");
    write_file(dir.path() / "marker");
    ASSERT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Create, dir.path() / "marker"); }));
    EXPECT_FALSE(rec.saw_path_under(outside.path() / "album" / "cd1"));
}

TEST(Notifier, SkippedFolderNamesAreNotWatched) {
    test::TempDir dir;
    fs::create_directories(dir.path() / ".larkspin" / "covers");
    fs::create_directories(dir.path() / "music");
    Recorder rec;
    auto n = Notifier::create(rec.handler(), {".larkspin"});
    ASSERT_TRUE(n);
    ASSERT_TRUE((*n)->watch_recursive(dir.path()));
    EXPECT_EQ((*n)->watch_count(), 2U);
    fs::create_directories(dir.path() / "music" / ".larkspin" / "x");
    write_file(dir.path() / "music" / "probe");
    ASSERT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Create, dir.path() / "music" / "probe"); }));
    EXPECT_EQ((*n)->watch_count(), 2U);
}

TEST(Notifier, RemovedRootIsReportedAsRemoval) {
    test::TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directories(root);
    Recorder rec;
    auto n = Notifier::create(rec.handler());
    ASSERT_TRUE(n);
    ASSERT_TRUE((*n)->watch_recursive(root));
    fs::remove(root);
    EXPECT_TRUE(test::wait_until([&] { return rec.saw(ChangeKind::Remove, root); }));
    EXPECT_TRUE(test::wait_until([&] { return (*n)->watch_count() == 0U; }));
}

TEST(Notifier, RefusesRootsThatAreNotFolders) {
    test::TempDir dir;
    write_file(dir.path() / "file");
    struct Case {
        fs::path root;
    };
    for (const Case& c : {Case{dir.path() / "missing"}, Case{dir.path() / "file"}}) {
        Recorder rec;
        auto n = Notifier::create(rec.handler());
        ASSERT_TRUE(n);
        auto watched = (*n)->watch_recursive(c.root);
        ASSERT_FALSE(watched) << c.root;
        EXPECT_NE(watched.error().message.find(c.root.string()), std::string::npos) << watched.error().message;
        EXPECT_EQ((*n)->watch_count(), 0U);
    }
}

TEST(Notifier, KernelQueueOverflowAsksForARescan) {
    test::TempDir dir;
    write_file(dir.path() / "a");
    write_file(dir.path() / "b");
    Recorder rec;
    auto n = Notifier::create(rec.handler());
    ASSERT_TRUE(n);
    ASSERT_TRUE((*n)->watch_recursive(dir.path()));
    rec.close_gate();
    // Alternating files, since the kernel merges identical consecutive events.
    // More changes than the default queue of 16384 holds.
    for (int i = 0; i < 40'000; ++i) {
        const fs::path p = dir.path() / ((i % 2) == 0 ? "a" : "b");
        ::chmod(p.c_str(), (i % 4) < 2 ? 0644 : 0600);
    }
    rec.open_gate();
    EXPECT_TRUE(test::wait_until([&] { return rec.saw_rescan_needed(); }, seconds(30)));
}

}  // namespace
}  // namespace larkspin::notify

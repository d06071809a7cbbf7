// The folder watcher wired to the application: real changes in a watched folder
// of the active profile end in one real scan, one "library:rescanned" and the
// follow-up passes, and the watches follow the active profile through switches
// and deactivation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/profiles/fixture.hpp"
#include "app/enrichment/pass_task.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/scan/folder/folder_fixture.hpp"
#include "app/state/activation.hpp"
#include "app/watcher/app_rescan.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "app/watcher/profile_followers.hpp"
#include "core/db/pool.hpp"
#include "support/wait.hpp"

namespace larkspin::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = FolderWatcher::EntryState;

constexpr auto kAppQuiet = 500ms;
// Four quiet periods: a second rescan would have started by then.
constexpr auto kAppSettle = 4 * kAppQuiet;

struct WatchedFolder {
    std::int64_t library = 0;
    std::int64_t folder = 0;
};

class AppWatcherTest : public test::ProfilesFixture {
protected:
    // Adds a library with one watched folder at `root` to the active profile.
    WatchedFolder watched_folder(const fs::path& root) {
        auto active = state->active_profile();
        EXPECT_TRUE(active);
        if (!active) return {};
        WatchedFolder made;
        auto done = active->first->with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
            if (auto ok = c.execute("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1)"); !ok)
                return ok;
            made.library = c.last_insert_rowid();
            if (auto ok = c.execute("INSERT INTO library_folder (library_id, path, is_watched) VALUES (?, ?, 1)",
                                    made.library, root.string());
                !ok)
                return ok;
            made.folder = c.last_insert_rowid();
            return {};
        });
        EXPECT_TRUE(done);
        return made;
    }

    std::int64_t track_count() {
        auto active = state->active_profile();
        if (!active) return -1;
        auto n = active->first->with_connection([](db::SqliteConnection& c) -> tl::expected<std::int64_t, DatabaseError> {
            auto stmt = c.prepare("SELECT COUNT(*) FROM track WHERE is_available = 1");
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            return stmt->column_int64(0);
        });
        return n ? *n : -1;
    }

    std::vector<framework::Event> rescanned_events() {
        for (auto& event : h.take_events()) {
            if (event.name == "library:rescanned") seen.push_back(std::move(event));
        }
        return seen;
    }

    // The program's options with the quiet period shortened from 1.5 s: the
    // copies here take a few milliseconds.
    FolderWatcher make_watcher(EnrichmentStarter spawn_enrichment = enrichment::engine::spawn_pass) {
        auto options = app_watcher_options(std::weak_ptr<const AppState>(state),
                                           std::weak_ptr<const framework::AppHandle>(h.app),
                                           std::move(spawn_enrichment));
        options.quiet_period = kAppQuiet;
        return FolderWatcher(std::move(options));
    }

    std::vector<framework::Event> seen;
};

TEST_F(AppWatcherTest, TwoCopiedFilesGiveOneScanAndOneRescannedEvent) {
    test::TempDir music;
    ASSERT_TRUE(state::activate_profile(*state, create("Ann")));
    const auto watched = watched_folder(music.path());
    auto folder_watcher = make_watcher();
    auto active = state->active_profile();
    ASSERT_TRUE(active);
    ASSERT_TRUE(folder_watcher.load_watched_folders(*active->first));
    active = tl::unexpected(AppError(AppError::NoActiveProfile{}));  // the rescan takes its own lease
    ASSERT_EQ(folder_watcher.state_of(watched.folder), State::Armed);

    const auto source = scan::folder::folder_fixture() / "Album";
    fs::copy_file(source / "01.flac", music.path() / "01.flac");
    fs::copy_file(source / "02.flac", music.path() / "02.flac");

    ASSERT_TRUE(test::wait_until([&] { return !rescanned_events().empty(); }, 30s));
    std::this_thread::sleep_for(kAppSettle);
    const auto events = rescanned_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload_json, R"({"library_id":)" + std::to_string(watched.library) + R"(,"folder_id":)" +
                                          std::to_string(watched.folder) + R"(,"changed":true})");
    EXPECT_EQ(track_count(), 2);
}

TEST_F(AppWatcherTest, ARescanStartsThePassAndAnalysesOnlyWhatItAdded) {
    test::TempDir music;
    ASSERT_TRUE(state::activate_profile(*state, create("Ann")));
    const auto watched = watched_folder(music.path());
    std::atomic<int> analyses{0};
    std::atomic<int> passes{0};
    h.app->state->manage(std::make_shared<analysis::BackgroundAnalysisHook>(
        analysis::BackgroundAnalysisHook{[&](const framework::AppHandle*) { ++analyses; }}));
    auto folder_watcher = make_watcher([&](const framework::AppHandle&) { ++passes; });
    {
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        ASSERT_TRUE(folder_watcher.load_watched_folders(*active->first));
    }
    ASSERT_EQ(folder_watcher.state_of(watched.folder), State::Armed);

    const auto source = scan::folder::folder_fixture() / "Album";
    fs::copy_file(source / "01.flac", music.path() / "01.flac");
    fs::copy_file(source / "02.flac", music.path() / "02.flac");
    // The analysis is asked for before the pass.
    ASSERT_TRUE(test::wait_until([&] { return passes.load() == 1; }, 30s));
    EXPECT_EQ(analyses.load(), 1);

    // A rescan that only removes: the pass again, no analysis.
    fs::remove(music.path() / "02.flac");
    ASSERT_TRUE(test::wait_until([&] { return passes.load() == 2; }, 30s));
    EXPECT_EQ(analyses.load(), 1);
    EXPECT_EQ(track_count(), 1);
}

TEST_F(AppWatcherTest, WatchesFollowTheActiveProfile) {
    test::TempDir first_music;
    test::TempDir second_music;
    const auto ann = create("Ann");
    const auto bob = create("Bob");
    ASSERT_TRUE(state::activate_profile(*state, bob));
    const auto bobs = watched_folder(second_music.path());
    ASSERT_TRUE(state::activate_profile(*state, ann));
    const auto anns = watched_folder(first_music.path());
    // Folder ids are per profile database; the two folders share id 1 here, so
    // the watch of each is told apart by what it reacts to, not by its id.
    ASSERT_EQ(anns.folder, bobs.folder);

    auto folder_watcher = make_watcher();
    {
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        ASSERT_TRUE(folder_watcher.load_watched_folders(*active->first));
    }
    const auto followers = profile_followers(folder_watcher);

    // A switch whose activation fails keeps the old profile's folder watched.
    const auto broken = create("Broken");
    fs::remove_all(state->paths().profile_dir(broken));
    fs::create_directories(state->paths().profile_dir(broken).parent_path());
    std::ofstream(state->paths().profile_dir(broken)) << "not a folder";
    ASSERT_FALSE(state::switch_profile(*state, broken, followers));
    EXPECT_EQ(state->active_profile_id().value_or(-1), ann);
    EXPECT_EQ(folder_watcher.state_of(anns.folder), State::Armed);

    ASSERT_TRUE(state::switch_profile(*state, bob, followers));
    EXPECT_EQ(folder_watcher.state_of(bobs.folder), State::Armed);
    // Bob's folder is the one watched now: a file copied into Ann's old folder
    // starts nothing, one copied into Bob's is scanned into Bob's library.
    const auto source = scan::folder::folder_fixture() / "Album";
    fs::copy_file(source / "01.flac", first_music.path() / "01.flac");
    fs::copy_file(source / "02.flac", second_music.path() / "02.flac");
    ASSERT_TRUE(test::wait_until([&] { return !rescanned_events().empty(); }, 30s));
    std::this_thread::sleep_for(kAppSettle);
    EXPECT_EQ(rescanned_events().size(), 1u);
    EXPECT_EQ(track_count(), 1);

    state::deactivate_profile(*state, followers);
    EXPECT_EQ(folder_watcher.state_of(bobs.folder), State::Absent);
}

}  // namespace
}  // namespace larkspin::watcher

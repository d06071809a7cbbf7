// The cache-location report and the cache move on a real application state:
// the settings' blank and padded values, the folder list, sizes without links,
// a move staged with progress, the refusals, the cancel of a staged move, the
// next start adopting the new root, and the restart waiting for a move.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "app/commands/cache/cache_commands.hpp"
#include "app/maintenance/cache_location.hpp"
#include "app/maintenance/cache_move.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "app/storage/location.hpp"
#include "app/storage/root.hpp"
#include "app/storage/sizes.hpp"
#include "core/base/clock.hpp"
#include "core/wire/codec.hpp"
#include "maintenance_fixture.hpp"
#include "platform/framework/app_restart.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::maintenance {
namespace {

namespace fs = std::filesystem;
using test::Fails;

// Makes the parent folders first, because an ofstream does not create them. The file holds exactly
// the given number of bytes, so a test can add up the expected size_bytes by hand.
void write_sized(const fs::path& file, std::size_t bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

// Drives the cache-location commands through the command table, so the JSON arguments and answers
// are tested along with the work behind them. What a command stored is checked separately, by
// reading the settings rows and the folders on disk.
class CacheLocationTest : public test::MaintenanceFixture {
protected:
    // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
    // here before the command table is used.
    void SetUp() override {
        MaintenanceFixture::SetUp();
        if (HasFatalFailure()) return;
        commands::register_cache_location_commands(h.table);
    }

    // A helper that returns a value cannot use ASSERT, so a refused command or an unreadable
    // answer is recorded as a failure and the test goes on with a default CacheLocation. Calls
    // that are meant to fail therefore go through h.call instead.
    CacheLocation report(const std::string& command = "get_cache_location", const std::string& args = "{}") {
        const auto a = h.call(command, args);
        EXPECT_TRUE(a.ok) << a.json;
        auto parsed = wire::from_json<CacheLocation>(a.json);
        EXPECT_TRUE(parsed) << a.json;
        return parsed ? *parsed : CacheLocation{};
    }

    // The path is put into the JSON text as it is, so it must not contain characters that JSON
    // escapes, such as quotes or backslashes. The move has to succeed, since report() expects an
    // ok answer.
    CacheLocation move_to(const fs::path& root) {
        return report("set_cache_location", R"({"root":")" + root.string() + R"("})");
    }

    // Reads the row itself rather than the report, which shows a blank value as absent. The tests
    // take nullopt to mean that there is no row.
    std::optional<std::string> setting(std::string_view key) {
        return text("SELECT value FROM app_setting WHERE key = '" + std::string(key) + "'");
    }

    fs::path data() const { return state->paths().data_root(); }
};

TEST_F(CacheLocationTest, AFreshInstallationReportsTheDataRootAndBlankSettingsCountAsAbsent) {
    const CacheLocation fresh = report();
    // After the two paths come configured_root, fell_back, fallback_reason, restart_required and
    // size_bytes.
    EXPECT_EQ(fresh, (CacheLocation{data().string(), data().string(), std::nullopt, false, std::nullopt, false, 0}));

    ASSERT_TRUE(storage::root::write_app_setting(state->app_pool(), storage::root::kCacheRootKey, "   "));
    EXPECT_EQ(report().configured_root, std::nullopt);
    // Only a value that is blank throughout counts as absent. One with a path in it is reported
    // exactly as stored, with the spaces around it.
    const std::string padded = " " + (tmp.path() / "x").string() + " ";
    ASSERT_TRUE(storage::root::write_app_setting(state->app_pool(), storage::root::kCacheRootKey, padded));
    EXPECT_EQ(report().configured_root, padded);
}

TEST_F(CacheLocationTest, TheFolderListHasFourFoldersPerProfileAndSizesSkipLinks) {
    const auto first = create("One");
    const auto second = create("Two");
    auto folders = storage::sizes::cache_breakdown(state->paths(), state->app_pool());
    ASSERT_TRUE(folders);
    // Three shared folders come first, then four for each profile, 11 in all. The first profile
    // has indexes 3 to 6 and the second 7 to 10, so index 7 is the second profile's artwork and
    // index 10 its remote-stream folder.
    ASSERT_EQ(folders->size(), 3u + 4u * 2u);
    EXPECT_EQ((*folders)[0].name, "metadata_artwork");
    const std::string id = std::to_string(second);
    EXPECT_EQ((*folders)[7].name, "profiles/" + id + "/artwork");
    EXPECT_EQ((*folders)[10].name, "profiles/" + id + "/remote-stream");
    EXPECT_EQ((*folders)[10].folder, state->paths().remote_stream_dir(second));

    write_sized(state->paths().metadata_artwork_dir() / "a.jpg", 100);
    write_sized(state->paths().profile_artwork_dir(first) / "ab" / "c.jpg", 23);
    // This file of 1,048,576 bytes lies outside the cache folders and is reached only through the
    // link. Following the link would swamp the expected 100 + 23 = 123 bytes.
    write_sized(tmp.path() / "big.bin", 1 << 20);
    fs::create_symlink(tmp.path() / "big.bin", state->paths().motion_cache_dir() / "link.bin");
    EXPECT_EQ(report().size_bytes, 123u);
}

TEST_F(CacheLocationTest, AMoveCopiesEveryCacheFolderWithProgressAndStagesBothSettings) {
    const auto id = create("One");
    const auto& paths = state->paths();
    write_sized(paths.metadata_artwork_dir() / "m.jpg", 10);
    write_sized(paths.profile_artwork_dir(id) / "ab" / "cd.jpg", 20);
    write_sized(paths.podcast_downloads_dir(id) / "ep.mp3", 30);
    const fs::path target = tmp.path() / "new" / "caches";
    // An older row naming the root in use, typed otherwise and stamped in ms.
    exec("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('" +
         std::string(storage::root::kCacheRootKey) + "', '" + data().string() + "', 'json', 1700000000000)");

    const CacheLocation staged = move_to(target);
    // Both paths still name the data root, because the running program keeps its folders until the
    // restart. The staged move shows only in configured_root and restart_required, and the size is
    // 10 + 20 + 30 = 60 bytes.
    EXPECT_EQ(staged, (CacheLocation{data().string(), data().string(), target.string(), false, std::nullopt, true, 60}));
    EXPECT_TRUE(fs::exists(target / "metadata_artwork" / "m.jpg"));
    EXPECT_TRUE(fs::exists(target / "profiles" / std::to_string(id) / "artwork" / "ab" / "cd.jpg"));
    EXPECT_TRUE(fs::exists(target / std::string(storage::root::kMarkerName)));
    // Sources that do not exist make no target.
    EXPECT_FALSE(fs::exists(target / "profiles" / std::to_string(id) / "remote-stream"));
    EXPECT_EQ(setting(storage::root::kCacheRootKey), target.string());
    // The old root is noted for cleanup and not emptied now, since this run still works in it.
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), data().string());
    // Both rows are text settings stamped in whole seconds.
    for (const auto key : {storage::root::kCacheRootKey, storage::root::kPendingCleanupKey}) {
        // strftime gives text, so it is cast before the comparison, which itself yields 1 or 0.
        // The window runs from 600 s ago to 60 s ahead. The older row's type json and its stamp
        // 1700000000000 would both miss "string 1", so the move must replace the type and the time
        // as well as the value.
        EXPECT_EQ(text("SELECT value_type || ' ' || (updated_at BETWEEN CAST(strftime('%s','now') AS INTEGER) - 600 "
                       "AND CAST(strftime('%s','now') AS INTEGER) + 60) FROM app_setting WHERE key = '" +
                       std::string(key) + "'"),
                  "string 1")
            << key;
    }
    // A plain report afterwards must agree with the move's own answer, so the staged state can be
    // worked out again from what was stored.
    EXPECT_EQ(report(), staged);

    // The task was listed and is gone.
    const auto tasks = payloads_of("tasks:changed");
    ASSERT_FALSE(tasks.empty());
    EXPECT_NE(tasks.front().find(R"("kind":"cache_move")"), std::string::npos) << tasks.front();
    EXPECT_EQ(tasks.back(), "[]");

    // The expected text carries its own quotes because an error is answered as a JSON string.
    EXPECT_TRUE(Fails(h.call("set_cache_location", R"({"root":")" + (tmp.path() / "other").string() + R"("})"),
                      R"("a cache move is already staged; restart Larkspin to finish it")"));
    // The refusal has to come before the requested folder is created.
    EXPECT_FALSE(fs::exists(tmp.path() / "other"));

    // The next start adopts the new root and cleans the old one.
    auto next = state::app_state_init(AppPaths::create(data()));
    ASSERT_TRUE(next) << next.error().to_string();
    EXPECT_EQ((*next)->paths().cache_root(), target);
    // paths belongs to the first state, which still points to the old root, so these lines look at
    // the folders left behind. The profile's database lies there too but is no cache, and the
    // cleanup must spare it.
    EXPECT_FALSE(fs::exists(paths.metadata_artwork_dir()));
    EXPECT_FALSE(fs::exists(paths.profile_artwork_dir(id)));
    EXPECT_TRUE(fs::exists(paths.profile_db_path(id)));
    // The row goes once the cleanup is done, so a later start does not repeat it.
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), std::nullopt);
}

TEST_F(CacheLocationTest, ChoosingTheRootInUseCancelsAStagedMove) {
    const fs::path target = tmp.path() / "new";
    ASSERT_TRUE(move_to(target).restart_required);
    // A null root asks for the data root, which is the one in use here, so this takes the staged
    // move back instead of being refused as a second move.
    const CacheLocation cancelled = report("set_cache_location", R"({"root":null})");
    EXPECT_FALSE(cancelled.restart_required);
    EXPECT_EQ(cancelled.configured_root, std::nullopt);
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);
    // The cleanup changes sides: it named the data root while the move was staged, and now names
    // the abandoned target, where the copies are. Leaving the old value would mark the root in use
    // for deletion.
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), target.string());
    // Nothing configured and the data root chosen again: nothing changes.
    EXPECT_EQ(report("set_cache_location", R"({"root":"   "})"), cancelled);
}

TEST_F(CacheLocationTest, TheRootInUseReachedThroughALinkChangesNothing) {
    const fs::path link = tmp.path() / "data-link";
    fs::create_directory_symlink(data(), link);
    const CacheLocation before = report();
    // The link spells the same folder differently, so comparing the path text alone would take
    // this for a real move and copy the root onto itself.
    EXPECT_EQ(move_to(link), before);
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), std::nullopt);
}

TEST_F(CacheLocationTest, FoldersInsideTheRootInUseOrHoldingForeignCacheFoldersAreRefused) {
    const fs::path inside = data() / "sub" / "caches";
    EXPECT_TRUE(Fails(h.call("set_cache_location", R"({"root":")" + inside.string() + R"("})"),
                      "\"" + inside.string() + " is inside the folder being moved\""));
    // Nothing may be created inside the root in use, not even the parent folder sub.
    EXPECT_FALSE(fs::exists(inside));

    const fs::path foreign = tmp.path() / "foreign";
    fs::create_directories(foreign / "profiles");
    // The backslashes in the raw string are meant: the message quotes the folder name, and the
    // JSON answer escapes those quotes.
    EXPECT_TRUE(Fails(h.call("set_cache_location", R"({"root":")" + foreign.string() + R"("})"),
                      "\"" + foreign.string() + R"( already contains a \"profiles\" folder that Larkspin did not create")"));
    // A marker left behind by the refusal would make the same folder pass as the program's own on
    // the next try, as the end of this test shows.
    EXPECT_FALSE(fs::exists(foreign / std::string(storage::root::kMarkerName)));
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);

    // The marker of an earlier, abandoned move makes the folder the program's own.
    std::ofstream(foreign / std::string(storage::root::kMarkerName)) << storage::root::kMarkerContent;
    EXPECT_TRUE(move_to(foreign).restart_required);
}

TEST_F(CacheLocationTest, ACancelFromTheTaskListMidCopyRollsBackToTheStateBefore) {
    const auto& paths = state->paths();
    // Six files here and one in motion_cache make seven, so a cancel at the second leaves plenty
    // still to copy.
    for (int i = 0; i < 6; ++i) write_sized(paths.metadata_artwork_dir() / ("m" + std::to_string(i) + ".jpg"), 10);
    write_sized(paths.motion_cache_dir() / "clip.mp4", 10);
    const fs::path target = tmp.path() / "new";
    // An earlier, abandoned move left its marker and a target, which keeps its files.
    write_sized(target / "motion_cache" / "old.mp4", 5);
    std::ofstream(target / std::string(storage::root::kMarkerName)) << storage::root::kMarkerContent;
    const CacheLocation before = report();

    // Every progress report goes out (the clock moves past the throttle), and the
    // second copied file triggers a cancel from another thread, as the interface's
    // cancel request would come; the copy waits until the registry has it.
    clock::ScopedTestClock clock(1'000'000);
    std::atomic<bool> asked{false};
    std::thread canceller;
    auto sub = h.app->events->listen("tasks:changed", [&](const framework::Event& e) {
        clock.advance(TaskRegistry::kThrottleMs);
        // Further reports can arrive after the match. Without the asked check, a second one would
        // assign to a thread that is still joinable, which ends the program.
        if (asked || e.payload_json.find(R"("current":2,)") == std::string::npos) return;
        asked = true;
        const auto id = registry->snapshot().at(0).id;
        canceller = std::thread([this, id] { EXPECT_TRUE(registry->cancel(id)); });
        // Holding the listener here keeps the copy from running on, so the cancel is sure to
        // arrive while files are still left.
        EXPECT_TRUE(test::wait_until([&] { return registry->snapshot().at(0).cancelling; }));
    });
    const CacheLocation after = move_to(target);
    // If no report matched, no thread was started and join would throw. The check lets the test
    // reach the assertion on asked, which gives the real reason.
    if (canceller.joinable()) canceller.join();

    ASSERT_TRUE(asked);
    // A cancelled move is not an error: move_to expects an ok answer, and that answer is the
    // location as it was before.
    EXPECT_EQ(after, before);
    // The marker and motion_cache were there before this move, so they stay, while the
    // metadata_artwork copy has to go.
    EXPECT_EQ(test::entry_names(target), (std::vector<std::string>{".larkspin-cache", "motion_cache"}));
    EXPECT_EQ(test::entry_names(target / "motion_cache"), (std::vector<std::string>{"old.mp4"}));
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), std::nullopt);
    EXPECT_TRUE(registry->snapshot().empty());
}

TEST_F(CacheLocationTest, AFailedCopyNamesTheFolderStopsThereAndRollsBack) {
    const auto& paths = state->paths();
    write_sized(paths.metadata_artwork_dir() / "m.jpg", 10);
    write_sized(paths.motion_cache_dir() / "album" / "clip.mp4", 10);
    write_sized(paths.canvas_cache_dir() / "c.mp4", 10);
    const fs::path target = tmp.path() / "new";
    // A file where the copy needs a folder, in the target of an earlier move.
    write_sized(target / "motion_cache" / "album", 3);
    std::ofstream(target / std::string(storage::root::kMarkerName)) << storage::root::kMarkerContent;

    const auto a = h.call("set_cache_location", R"({"root":")" + target.string() + R"("})");
    ASSERT_FALSE(a.ok);
    const std::string prefix = "\"copying motion_cache to " + (target / "motion_cache").string() + " failed: ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is the system's own reason, which may vary.
    EXPECT_EQ(a.json.rfind(prefix, 0), 0u) << a.json;
    // Neither metadata_artwork nor canvas_cache may be left in the target, whether or not its copy
    // had begun.
    EXPECT_EQ(test::entry_names(target), (std::vector<std::string>{".larkspin-cache", "motion_cache"}));
    EXPECT_EQ(test::entry_names(target / "motion_cache"), (std::vector<std::string>{"album"}));
    EXPECT_TRUE(fs::is_regular_file(target / "motion_cache" / "album"));
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), std::nullopt);
    EXPECT_TRUE(fs::exists(paths.canvas_cache_dir() / "c.mp4"));
}

// A move staged to a folder that the next start cannot use: that run works in
// the data root and reports why; another folder is refused until the user
// cancels the move by choosing the folder in use.
TEST_F(CacheLocationTest, ARunThatFellBackRefusesAnotherFolderAndCancelsBackToTheDataRoot) {
    // A folder cannot be created below a plain file, whatever rights the user has, so this start
    // fails to use the root even when the tests run as root.
    write_sized(tmp.path() / "blocked", 1);
    const fs::path unusable = tmp.path() / "blocked" / "caches";
    // Both rows are written directly, as a staged move would leave them, because a move through
    // the command would have to copy into the unusable folder first.
    ASSERT_TRUE(storage::root::write_app_setting(state->app_pool(), storage::root::kCacheRootKey, unusable.string()));
    ASSERT_TRUE(
        storage::root::write_app_setting(state->app_pool(), storage::root::kPendingCleanupKey, data().string()));

    auto next = state::app_state_init(AppPaths::create(data()));
    ASSERT_TRUE(next) << next.error().to_string();
    const AppState& fell_back = **next;
    EXPECT_EQ(fell_back.paths().cache_root(), data());
    const auto shown = cache_location(fell_back);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->fell_back);
    EXPECT_EQ(shown->configured_root, unusable.string());
    EXPECT_EQ(shown->fallback_reason.value_or("").rfind("cannot create " + unusable.string() + ": ", 0), 0u)
        << shown->fallback_reason.value_or("");
    // The cleanup names the root in use: it stays for later.
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), data().string());

    // Called directly and with fell_back, because the fixture's own state was started before these
    // rows existed and did not fall back.
    const auto other = set_cache_location(*h.app, fell_back, (tmp.path() / "other").string(), {});
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().to_string(),
              "a cache move is staged for a folder that is not available; choose the folder in use now to cancel it, "
              "then pick a new one");
    EXPECT_FALSE(fs::exists(tmp.path() / "other"));

    // An absent root means the data root, which this run is using, so the choice is accepted where
    // another folder was refused.
    const auto cancelled = set_cache_location(*h.app, fell_back, std::nullopt, {});
    ASSERT_TRUE(cancelled) << cancelled.error().to_string();
    EXPECT_FALSE(cancelled->restart_required);
    EXPECT_EQ(cancelled->configured_root, std::nullopt);
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);
    // As with any cancelled move here, the cleanup now names the abandoned target instead of the
    // root in use.
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), unusable.string());
    EXPECT_TRUE(payloads_of("tasks:changed").empty()) << "no copy runs";
}

TEST_F(CacheLocationTest, TheRestartForAMoveRestartsTheProgram) {
    std::vector<std::vector<std::string>> restarts;
    // The hook records the arguments in place of a real restart, which would replace the test
    // process.
    framework::restart::ScopedRestartHook recorder([&](const std::vector<std::string>& argv) { restarts.push_back(argv); });
    // The restart takes its arguments from this remembered launch, so it has to be set before the
    // command is called.
    framework::restart::remember_launch({"/opt/larkspin/larkspin"});
    EXPECT_TRUE(h.call("restart_for_cache_move").ok);
    EXPECT_EQ(restarts, (std::vector<std::vector<std::string>>{{"/opt/larkspin/larkspin"}}));
}

// A path exists when its metadata can be read with links followed: a link to a
// folder exists, a link whose target is gone does not.
TEST(CachePathExists, FollowsLinks) {
    const test::TempDir dir;
    fs::create_directories(dir.path() / "folder");
    fs::create_directory_symlink(dir.path() / "folder", dir.path() / "to-folder");
    // A link can be made to a target that does not exist, so dangling has an entry in the folder
    // and still must count as absent, like missing, which has none.
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
    const std::pair<const char*, bool> cases[] = {
        {"folder", true}, {"to-folder", true}, {"dangling", false}, {"missing", false}};
    for (const auto& [name, exists] : cases) EXPECT_EQ(storage::location::path_exists(dir.path() / name), exists) << name;
}

}  // namespace
}  // namespace larkspin::maintenance

// The canvas and motion-cover cache commands through the command table, on a
// real "app.db" (read back with the sqlite3 program) and real cache folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/commands/cache/cache_commands.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "harness.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using test::Succeeds;

// One row for each cache, so that a test can run the same steps on both. The name is built into
// the command names: "canvas" gives get_canvas_cache_info and clear_canvas_cache.
struct CacheCase {
    const char* name;  // canvas or motion
    // Kept apart from the name because it cannot be derived from it: "motion" stores its switch
    // under motion_artwork.
    const char* key;
    // A plain function pointer, which the lambdas below can fill because they capture nothing.
    fs::path (*folder)(const AppPaths&);
};

const CacheCase kCaches[] = {
    {"canvas", "canvas.cache_enabled", [](const AppPaths& p) { return p.canvas_cache_dir(); }},
    {"motion", "motion_artwork.cache_enabled", [](const AppPaths& p) { return p.motion_cache_dir(); }},
};

// Lists the direct entries only, sub-folders included but not entered. The set makes the
// comparison independent of the order in which the file system lists them. The folder must exist,
// otherwise the iterator throws.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Makes a file of exactly the given size, so that the measured totals can be worked out by hand.
// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// before a command measures it.
void write(const fs::path& file, std::size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

class MediaCacheCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The database has to be in the data root before the state is built on it.
        auto seeded = test::seed_data_root(tmp.path(), test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        state = std::move(*AppState::build(AppPaths::create(tmp.path())));
        // The commands and the test share this state, so the test can find the folders and the
        // database that the commands use.
        h.app->state->manage(state);
        commands::register_media_cache_commands(h.table);
    }
    // The statement goes through a file: the tool runner quotes arguments in
    // single quotes, which SQL texts hold.
    std::string sqlite(const std::string& sql) {
        const fs::path script = tmp.path() / "statement.sql";
        // The file is closed at the end of this statement, so the program finds the whole text.
        // Each call overwrites the script of the one before.
        std::ofstream(script) << sql << "\n";
        // The dot command splits its argument at spaces unless it is quoted.
        return test::tool_output({"sqlite3", state->paths().app_db_path().string(), ".read '" + script.string() + "'"});
    }
    test::TempDir tmp;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
};

TEST_F(MediaCacheCommands, TheSettingIsStoredAsABoolAndOnOnlyForTrueAndOne) {
    for (const auto& c : kCaches) {
        SCOPED_TRACE(c.name);
        const std::string set = std::string("set_") + c.name + "_cache_enabled";
        const std::string info = std::string("get_") + c.name + "_cache_info";
        const std::string row = std::string("SELECT value || '|' || value_type FROM app_setting WHERE key = '") +
                                c.key + "';";
        // No row is stored yet, and a missing setting counts as off. For the second cache this
        // also shows that the first one's steps did not touch it.
        EXPECT_TRUE(Succeeds(h.call(info), R"({"enabled":false,"sizeBytes":0,"fileCount":0})"));

        ASSERT_TRUE(Succeeds(h.call(set, R"({"enabled":true})"), "null"));
        // The line end comes from the sqlite3 program, not from the stored value.
        EXPECT_EQ(sqlite(row), "true|bool\n");
        EXPECT_TRUE(Succeeds(h.call(info), R"({"enabled":true,"sizeBytes":0,"fileCount":0})"));
        ASSERT_TRUE(Succeeds(h.call(set, R"({"enabled":false})"), "null"));
        EXPECT_EQ(sqlite(row), "false|bool\n");

        // Written straight into the table, because the command itself stores only true or false.
        // Of these values only "1" counts as on; "True" fails by its case.
        for (const auto& [value, on] : {std::pair{"1", true}, std::pair{"True", false}, std::pair{"yes", false}}) {
            sqlite(std::string("UPDATE app_setting SET value = '") + value + "' WHERE key = '" + c.key + "';");
            const std::string want = std::string(R"({"enabled":)") + (on ? "true" : "false") +
                                     R"(,"sizeBytes":0,"fileCount":0})";
            EXPECT_TRUE(Succeeds(h.call(info), want)) << value;
        }
        // The other cache's switch is its own.
        sqlite(std::string("DELETE FROM app_setting WHERE key = '") + c.key + "';");
    }
    // Measuring a missing folder does not make it.
    fs::remove_all(state->paths().canvas_cache_dir());
    EXPECT_TRUE(Succeeds(h.call("get_canvas_cache_info"), R"({"enabled":false,"sizeBytes":0,"fileCount":0})"));
    EXPECT_FALSE(fs::exists(state->paths().canvas_cache_dir()));
}

TEST_F(MediaCacheCommands, InfoMeasuresTheFolderAndClearEmptiesVideosAndPartialFiles) {
    for (const auto& c : kCaches) {
        SCOPED_TRACE(c.name);
        const fs::path folder = c.folder(state->paths());
        // The size is 10 + 5 = 15, as the partial file takes space too, but the count is 1, as
        // only the video is a finished file. The 7 bytes of notes.txt enter neither number.
        write(folder / "a.mp4", 10);
        write(folder / ".a.1.0.part", 5);
        write(folder / "notes.txt", 7);
        write(folder / "linux-playback" / "b.mp4", 100);
        write(folder / "linux-playback" / ".b.1.0.part", 100);
        write(folder / "linux-playback" / "keep.txt", 1);

        // The playback sub-folder is not measured.
        EXPECT_TRUE(Succeeds(h.call(std::string("get_") + c.name + "_cache_info"),
                             R"({"enabled":false,"sizeBytes":15,"fileCount":1})"));
        ASSERT_TRUE(Succeeds(h.call(std::string("clear_") + c.name + "_cache"), "null"));
        // Clearing takes the video and the partial file by their kind and leaves foreign files and
        // the sub-folder in place.
        EXPECT_EQ(names_in(folder), (std::set<std::string>{"notes.txt", "linux-playback"}));
        // Only the motion cache empties its playback sub-folder.
        const std::set<std::string> inner = std::string(c.name) == "motion"
                                                ? std::set<std::string>{"keep.txt"}
                                                : std::set<std::string>{"b.mp4", ".b.1.0.part", "keep.txt"};
        // Even where the sub-folder is emptied, keep.txt stays, so the same choice of files holds
        // there.
        EXPECT_EQ(names_in(folder / "linux-playback"), inner);
    }
}

TEST_F(MediaCacheCommands, SwitchingACacheOffKeepsItsVideos) {
    const fs::path folder = state->paths().motion_cache_dir();
    write(folder / "a.mp4", 10);
    ASSERT_TRUE(Succeeds(h.call("set_motion_cache_enabled", R"({"enabled":true})"), "null"));
    ASSERT_TRUE(Succeeds(h.call("set_motion_cache_enabled", R"({"enabled":false})"), "null"));
    EXPECT_TRUE(fs::exists(folder / "a.mp4"));
    // The video is still measured while the cache is off, so the size shown does not depend on the
    // switch.
    EXPECT_TRUE(Succeeds(h.call("get_motion_cache_info"), R"({"enabled":false,"sizeBytes":10,"fileCount":1})"));
}

TEST_F(MediaCacheCommands, AnUnreadableSettingIsOffAndAFailedStoreIsTheDatabaseError) {
    // Switched on first, so that the "false" below can only come from the failed read and not from
    // a stored value.
    ASSERT_TRUE(Succeeds(h.call("set_canvas_cache_enabled", R"({"enabled":true})"), "null"));
    // Drops the table under the running state, so that both reading and storing a setting fail
    // from here on.
    ASSERT_TRUE(state->app_pool().with_connection([](db::SqliteConnection& c) { return c.exec("DROP TABLE app_setting"); }));
    EXPECT_TRUE(Succeeds(h.call("get_canvas_cache_info"), R"({"enabled":false,"sizeBytes":0,"fileCount":0})"));
    // Reading hides the failure behind "off", but storing must report it, or the caller would
    // believe the switch was saved.
    EXPECT_TRUE(test::Fails(h.call("set_motion_cache_enabled", R"({"enabled":true})"),
                            R"("database error: no such table: app_setting")"));
}

}  // namespace
}  // namespace larkspin

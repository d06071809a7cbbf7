// The application reset in a sandboxed home: a safety archive of every profile
// in Documents/"Larkspin Backups", a moved cache root cleaned of the program's
// folders (foreign files stay), a root without the marker left alone, the data
// folder gone, the restart recorded, and a first run afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/commands/app/app_commands.hpp"
#include "app/commands/profile/profile_commands.hpp"
#include "app/maintenance/reset.hpp"
#include "app/maintenance/safety_backup.hpp"
#include "app/profiles/relocated_cache.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "app/storage/root.hpp"
#include "app/commands/harness.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_restart.hpp"
#include "support/log_capture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_inspect.hpp"

namespace larkspin::maintenance {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's lifetime and puts the old value back.
class EnvValue {
public:
    EnvValue(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // getenv returned. An empty optional removes the variable, which differs from setting it
        // to empty text.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Guards on one variable must end in reverse order, as scopes and members do: a HOME guard
    // inside a test first gives back the sandbox home, then the fixture's guard restores the real
    // one.
    ~EnvValue() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvValue(const EnvValue&) = delete;
    EnvValue& operator=(const EnvValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Sorted because a directory is listed in no fixed order. A folder that cannot be opened gives an
// empty list, so an empty result does not prove that the folder exists.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Builds an application state inside a temporary home and registers the profile and reset commands
// on the harness. The tests create profiles by command, plant files and settings, then run the
// reset or one of its steps and look at what is left on disk. State and engine are also handed to
// the harness application, where the commands find them.
class ResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "Docs" instead of the usual "Documents" shows that the backup folder comes from this
        // file. The fixture unsets XDG_DOCUMENTS_DIR and XDG_CONFIG_HOME so that neither can
        // override it.
        write(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        auto built = AppState::build(AppPaths::create(data_root));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        h.app->state->manage(state);
        commands::register_profile_commands(h.table);
        commands::register_reset_commands(h.table);
        // No decoder is started. The fixture keeps the receiving end of the channel, so a test can
        // decide when the decoder is gone by dropping it.
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
    }

    std::int64_t create(const std::string& name) {
        // The name is pasted into the JSON unescaped, so it must not contain quotes or
        // backslashes.
        const auto a = h.call("create_profile", R"({"input":{"name":")" + name + R"("}})");
        EXPECT_TRUE(a.ok) << a.json;
        // Reads the number after the first "id": in the answer; the key with its quotes and colon
        // is 5 characters long, and stoll stops at the first non-digit. Without the key the id is
        // 0.
        const auto at = a.json.find("\"id\":");
        return at == std::string::npos ? 0 : std::stoll(a.json.substr(at + 5));
    }

    void set_app_setting(const std::string& key, const std::string& value) {
        // A failed assertion here only leaves this helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(storage::root::write_app_setting(state->app_pool(), key, value));
    }

    // The order of these members matters. They are initialised from top to bottom, so the home
    // path exists before HOME is pointed at it, and the environment is sandboxed before SetUp
    // runs. They are destroyed from the bottom up, so engine and state go before the temporary
    // folder.
    test::TempDir tmp;
    fs::path home = tmp.path() / "home";
    EnvValue home_env{"HOME", home.string()};
    EnvValue docs_env{"XDG_DOCUMENTS_DIR", std::nullopt};
    EnvValue config_env{"XDG_CONFIG_HOME", std::nullopt};
    fs::path data_root = tmp.path() / "xdg" / "app.larkspin" / "larkspin";
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
};

TEST_F(ResetTest, TheResetKeepsACopyOfEveryProfileCleansMovedCachesAndStartsAfresh) {
    // Both names need changing for a file name: the archives below carry "Rock_Roll" and "x", so
    // the ampersand is replaced and the leading spaces are dropped.
    const auto rock = create("Rock&Roll");
    const auto spaces = create("   x");
    ASSERT_TRUE(state::activate_profile(*state, rock));
    // A row written through the open pool, looked up later in the archived database to show that
    // the copy holds the profile's data.
    ASSERT_TRUE(state->profile_pool()->pool->with_connection([](db::SqliteConnection& c) {
        return c.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('t.k', 'v', 'string', 1)");
    }));
    write(state->paths().profile_artwork_dir(rock) / "ab" / "cd.jpg", "jpeg");

    // A cache root the user moved to, owned by its marker, with foreign things in it.
    const fs::path moved = tmp.path() / "moved";
    write(moved / std::string(storage::root::kMarkerName), std::string(storage::root::kMarkerContent));
    for (const auto* folder : {"metadata_artwork", "motion_cache", "canvas_cache"}) write(moved / folder / "f", "x");
    // Cache folders in the moved root are cleaned per listed profile. Id 99 belongs to no profile,
    // so its folder must survive.
    write(moved / "profiles" / std::to_string(rock) / "artwork" / "a.jpg", "x");
    write(moved / "profiles" / std::to_string(rock) / "remote-stream" / "s", "x");
    write(moved / "profiles" / "99" / "artwork" / "not-a-profile.jpg", "x");
    write(moved / "keep.txt", "mine");
    set_app_setting("storage.cache_root", moved.string());
    // A root without the marker: nothing in it is touched.
    const fs::path foreign = tmp.path() / "foreign";
    write(foreign / "metadata_artwork" / "f", "x");
    set_app_setting("storage.cache_root_pending_cleanup", foreign.string());

    std::vector<std::vector<std::string>> restarts;
    {
        // The hook collects the restart arguments, so the command returns to the test. Exactly one
        // restart is expected, with the remembered launch arguments unchanged.
        framework::restart::ScopedRestartHook recorder([&](const std::vector<std::string>& argv) { restarts.push_back(argv); });
        framework::restart::remember_launch({"/opt/larkspin/larkspin-program", "--minimized"});
        const auto answer = h.call("reset_app");
        EXPECT_TRUE(answer.ok) << answer.json;
    }
    EXPECT_EQ(restarts, (std::vector<std::vector<std::string>>{{"/opt/larkspin/larkspin-program", "--minimized"}}));

    const fs::path backups = home / "Docs" / "Larkspin Backups";
    const auto archives = names_in(backups);
    // One archive per profile, though only one profile was active. The names are sorted, and "R"
    // comes before "x" in byte order, so index 0 is the Rock&Roll archive.
    ASSERT_EQ(archives.size(), 2u) << ::testing::PrintToString(archives);
    EXPECT_TRUE(archives[0].starts_with("pre-reset-Rock_Roll-" + std::to_string(rock) + "-")) << archives[0];
    EXPECT_TRUE(archives[1].starts_with("pre-reset-x-" + std::to_string(spaces) + "-")) << archives[1];
    for (const auto& name : archives) {
        EXPECT_TRUE(name.ends_with(".larkspin")) << "no snapshot is left: " << name;
        EXPECT_TRUE(test::unzip_test_passes(backups / name)) << name;
    }
    const fs::path rock_archive = backups / archives[0];
    // The "|" ends the entry's name in the listing, so a longer name starting the same way would
    // not match.
    EXPECT_NE(test::zip_entries(rock_archive).find("artwork/ab/cd.jpg|"), std::string::npos);
    {
        const fs::path copy = tmp.path() / "rock.db";
        std::ofstream(copy, std::ios::binary) << test::zip_entry_text(rock_archive, "data.db");
        EXPECT_EQ(test::sqlite_answer(copy, "SELECT value FROM profile_setting WHERE key = 't.k'"), "v");
        EXPECT_EQ(test::sqlite_answer(copy, "PRAGMA quick_check"), "ok");
    }

    // The marker is gone too, along with the three shared cache folders.
    EXPECT_EQ(names_in(moved), (std::vector<std::string>{"keep.txt", "profiles"}));
    // The listed profiles' cache folders go; their parent and an unlisted id stay.
    EXPECT_EQ(names_in(moved / "profiles"), (std::vector<std::string>{std::to_string(rock), "99"}));
    // The folder itself is still there, as the listing above shows, so the empty list means that
    // both cache folders inside it were removed.
    EXPECT_EQ(names_in(moved / "profiles" / std::to_string(rock)), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(foreign / "metadata_artwork" / "f"));
    EXPECT_FALSE(fs::exists(data_root));
    EXPECT_TRUE(engine->state().exiting.load());

    // The program's next start is a first run.
    state.reset();
    // The harness application shares ownership of the old state, so dropping the fixture's pointer
    // alone would keep it alive while a new state opens on the same path.
    h.app->state->release_all();
    auto fresh = AppState::build(AppPaths::create(data_root));
    ASSERT_TRUE(fresh) << fresh.error().to_string();
    ASSERT_TRUE(state::ensure_active_profile(**fresh));
    EXPECT_EQ(test::sqlite_answer(data_root / "app.db", "SELECT name FROM profile"), "Default");
}

TEST_F(ResetTest, CacheRootsAreComparedAsPathsSoATrailingSeparatorNamesTheSameRoot) {
    const fs::path moved = tmp.path() / "moved";
    write(moved / std::string(storage::root::kMarkerName), std::string(storage::root::kMarkerContent));

    // Two spellings of one folder, in the two settings that can name a cache root. The result must
    // equal the form without the separator, since fs::path treats "a/" and "a" as different.
    set_app_setting("storage.cache_root", data_root.string() + "/");
    set_app_setting("storage.cache_root_pending_cleanup", data_root.string());
    EXPECT_EQ(profiles::relocated_cache_roots(*state), std::vector<fs::path>{data_root});

    set_app_setting("storage.cache_root", moved.string() + "/");
    set_app_setting("storage.cache_root_pending_cleanup", moved.string());
    // Both settings name the moved root, yet it is listed once; taken as two roots it would make
    // the size three.
    EXPECT_EQ(profiles::relocated_cache_roots(*state).size(), 2u);
    EXPECT_EQ(plan_relocated_cleanup(*state).size(), 1u) << "the moved root is cleaned once";

    // A run whose caches live in the moved root: the data root, however written,
    // is left to the removal of the whole data folder.
    write(data_root / std::string(storage::root::kMarkerName), std::string(storage::root::kMarkerContent));
    // The data root now has a marker, so its absence from the plan below cannot come from a
    // missing one.
    auto moved_run = AppState::build(AppPaths::create(data_root).with_cache_root(moved));
    ASSERT_TRUE(moved_run) << moved_run.error().to_string();
    // Written through the first state and read through the second: both work on the same data
    // root.
    set_app_setting("storage.cache_root", moved.string());
    set_app_setting("storage.cache_root_pending_cleanup", data_root.string() + "/");
    const auto plan = plan_relocated_cleanup(**moved_run);
    ASSERT_EQ(plan.size(), 1u);
    // With one step in the plan, its marker path shows that it is the moved root and not the data
    // root.
    EXPECT_EQ(plan[0].marker, moved / storage::root::kMarkerName);
}

TEST_F(ResetTest, OnlyTheProgramsOwnDataFolderIsDeletedWhole) {
    // An absolute path with the right folder name, so that only the missing database is left as a
    // reason to refuse it.
    write(tmp.path() / "other" / "larkspin" / "notes.txt", "x");
    const std::pair<fs::path, bool> cases[] = {
        {fs::path(), false},
        {fs::path("relative/larkspin"), false},
        {fs::path("/"), false},
        {home, false},
        {tmp.path() / "other" / "larkspin", false},  // no app.db
        {tmp.path(), false},                          // not named as the program's folder
        {data_root, true},
    };
    // The path is printed with a failure, because the loop would otherwise not show which case
    // broke.
    for (const auto& [root, allowed] : cases) EXPECT_EQ(bool(check_data_root(root)), allowed) << root;
}

TEST_F(ResetTest, TheSafetyCopySkipsAProfileWithoutItsDatabaseAndLeavesNoSnapshot) {
    const auto kept = create("Kept");
    const auto gone = create("Gone");
    // The profile stays listed in the application database while its own file is gone. The backup
    // must pass over this one and still archive the other.
    fs::remove(state->paths().profile_db_path(gone));
    write(state->paths().metadata_artwork_dir() / "shared.jpg", "jpeg");
    // Shared artwork is planted and then switched off, so its absence from the archive shows that
    // the setting was followed.
    set_app_setting("backup.include_metadata_artwork", "0");
    auto& logs = test::LogCapture::instance();
    // The log capture is shared by the tests of the process, so the count is compared with its
    // value before the call instead of with 1.
    const auto skipped_before = logs.count("db snapshot failed; skipping this profile");

    const auto folder = pre_reset_safety_backup(*state);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, home / "Docs" / "Larkspin Backups");
    const auto names = names_in(*folder);
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    EXPECT_TRUE(names[0].starts_with("pre-reset-Kept-" + std::to_string(kept) + "-")) << names[0];
    EXPECT_TRUE(names[0].ends_with(".larkspin")) << "no snapshot stays: " << names[0];
    EXPECT_EQ(test::zip_entries(*folder / names[0]).find("metadata_artwork/"), std::string::npos);
    EXPECT_EQ(logs.count("db snapshot failed; skipping this profile"), skipped_before + 1);
    EXPECT_NE(logs.text().find("profile database not found: " + state->paths().profile_db_path(gone).string()),
              std::string::npos);

    // Without a Documents or home folder there is no copy, and nothing is logged.
    EnvValue no_home{"HOME", std::nullopt};
    // The XDG variables are already unset by the fixture, so removing HOME takes away the last way
    // to find a folder.
    const auto records_before = logs.count("pre-reset safety backup");
    EXPECT_EQ(pre_reset_safety_backup(*state), std::nullopt);
    EXPECT_EQ(logs.count("pre-reset safety backup"), records_before);
}

TEST_F(ResetTest, StopAndWaitGivesUpAfterItsTimeoutOnTheProgramsClock) {
    EXPECT_TRUE(engine->stop_and_wait(std::chrono::seconds(2))) << "an idle engine answers at once";
    engine->state().player_state.store(2);  // playing, and nobody will stop it
    clock::ScopedTestClock clk(1'000'000);
    // Sleeping only moves the test clock, so the two seconds pass at once. Without the advance the
    // clock would stand still and the wait would never reach its timeout.
    clock::ScopedTestSleep sleep([&](std::chrono::milliseconds d) { clk.advance(d.count()); });
    auto stuck = engine->stop_and_wait(std::chrono::seconds(2));
    ASSERT_FALSE(stuck);
    EXPECT_EQ(AppError(stuck.error()).to_string(), "audio error: audio engine did not reach Idle within timeout");
    // The clock starts at 1000000 ms and the timeout is 2000 ms. The last sleep may step past the
    // limit, so the check is for at least 1002000.
    EXPECT_GE(clk.now(), 1'002'000);
    // The player state still says playing, so the success below comes from the closed channel and
    // not from the engine becoming idle.
    decoder_rx.reset();
    EXPECT_TRUE(engine->stop_and_wait(std::chrono::seconds(2))) << "a gone decoder has nothing to wait for";
}

}  // namespace
}  // namespace larkspin::maintenance

// Start-up of the application state: the first profile of a fresh installation,
// the choice of the profile to open, the two switches, the cache root in effect
// and the refusals that end start-up.
#include "app/state/app_state_init.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <optional>

#include "core/base/clock.hpp"
#include "app/storage/root.hpp"
#include "app/db/migration.hpp"
#include "app/db/db_fixture.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "app/state/musixmatch.hpp"
#include "state_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// A failed start is recorded as a non-fatal failure and comes back as null, so a test that goes on
// to use the state has to assert on it first. The error text is only evaluated when the check
// fails, because error() has no meaning on a successful result.
std::shared_ptr<AppState> init_ok(const AppPaths& paths) {
    auto state = state::app_state_init(paths);
    EXPECT_TRUE(state) << state.error().to_string();
    return state ? *state : nullptr;
}

TEST(AppStateInit, AFreshInstallationCreatesTheDefaultProfileAndActivatesIt) {
    test::DataRoot root;
    // The data root must not exist yet, so that every folder and row found later was made by the
    // start-up itself.
    ASSERT_FALSE(fs::exists(root.paths.data_root()));
    // Both switches live outside the state and outlast it. They are turned on here so that finding
    // them off later shows that start-up wrote them, even with no rows stored.
    offline::set_offline(true);
    musixmatch::set_enabled(true);
    std::shared_ptr<AppState> state;
    {
        // The fixed clock covers only the start-up call, which is why created_at and last_used_at
        // below both read 1700000000000. The state is declared outside the block to outlive it.
        clock::ScopedTestClock clock(1'700'000'000'000);
        state = init_ok(root.paths);
        ASSERT_TRUE(state);
    }

    auto& app = state->app_pool();
    EXPECT_EQ(test::text_of(app, "SELECT COUNT(*) FROM profile"), "1");
    // The whole row is compared as one joined string. In SQLite a NULL operand turns the entire
    // concatenation into NULL, so avatar_hash goes in as an IS NULL test, which yields 1.
    EXPECT_EQ(test::text_of(app,
                            "SELECT id || '|' || name || '|' || color_id || '|' || (avatar_hash IS NULL) || '|' || "
                            "data_dir || '|' || created_at || '|' || last_used_at FROM profile"),
              "1|Default|emerald|1|profiles/1|1700000000000|1700000000000");
    // An absent id becomes -1, which no expectation here uses, so it shows up as an ordinary
    // mismatch.
    EXPECT_EQ(state->active_profile_id().value_or(-1), 1);
    EXPECT_TRUE(fs::is_regular_file(root.paths.profile_db_path(1)));
    EXPECT_TRUE(fs::is_directory(root.paths.profile_artwork_dir(1)));
    // Opened without a record naming it, the first profile is recorded as the one
    // the next start opens.
    EXPECT_EQ(test::text_of(app, "SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"), "1");

    // The active profile's database is migrated: the resume-point rows are there.
    auto leased = state->profile_pool();
    // The lease can be refused, so it is checked before use. Below, the first star unwraps the
    // result and the second reaches the pool.
    ASSERT_TRUE(leased);
    EXPECT_EQ(test::text_of(**leased, "SELECT value FROM profile_setting WHERE key = 'player.last_track_id'"), "0");

    EXPECT_FALSE(offline::is_offline());
    EXPECT_FALSE(musixmatch::is_enabled());
    // With no cache root configured, the data root serves as the cache root, and this does not
    // count as a fallback.
    EXPECT_FALSE(state->cache_root_fallback());
    EXPECT_EQ(state->paths().cache_root(), root.paths.data_root());
    EXPECT_EQ(state->dlna_worker().name(), "dlna-worker");
    EXPECT_EQ(state->mpd_worker().name(), "mpd-worker");
}

TEST(AppStateInit, ASecondStartKeepsTheOneProfile) {
    test::DataRoot root;
    // The first state is released before the second start, which therefore works from what was
    // left on disk.
    init_ok(root.paths).reset();
    auto state = init_ok(root.paths);
    ASSERT_TRUE(state);
    EXPECT_EQ(test::text_of(state->app_pool(), "SELECT COUNT(*) FROM profile"), "1");
    EXPECT_EQ(state->active_profile_id().value_or(-1), 1);
}

// Profiles 1 (used at 100), 2 (used at 300, the most recent) and 3 (used at 200).
TEST(AppStateInit, TheLastProfileSettingChoosesWhileItNamesAnExistingProfile) {
    // The text must be a whole integer that names an existing row. "3" and "+1" parse and pick
    // profiles 3 and 1. "99" parses but matches no profile, while " 1", "1.0", "one" and the empty
    // text do not parse. Those five, like a missing row, lead to profile 2, used last at 300.
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {std::nullopt, 2}, {"3", 3},   {"+1", 1},  {"99", 2},
        {" 1", 2},         {"1.0", 2}, {"one", 2}, {"", 2},
    };
    for (const auto& [stored, want] : cases) {
        SCOPED_TRACE(stored ? "'" + *stored + "'" : "no row");
        test::DataRoot root;
        {
            // The rows go in through a separate pool, closed before start-up opens the same
            // database.
            auto app = root.open_app_db();
            test::DataRoot::add_profile(*app, "one", 100);
            test::DataRoot::add_profile(*app, "two", 300);
            test::DataRoot::add_profile(*app, "three", 200);
            if (stored) test::DataRoot::set_last_profile(*app, *stored);
            app->close();
        }
        auto state = init_ok(root.paths);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->active_profile_id().value_or(-1), want);
        // Falling back to the most recent profile must not create another one.
        EXPECT_EQ(test::text_of(state->app_pool(), "SELECT COUNT(*) FROM profile"), "3");
    }
}

TEST(AppStateInit, TheMusixmatchSwitchIsOnOnlyForOneAndTrue) {
    // The match is exact: case counts and blanks are not trimmed, so "TRUE" and " true" leave the
    // switch off, as does a missing row.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"1", true}, {"true", true}, {"TRUE", false}, {" true", false}, {"yes", false}, {"0", false}, {std::nullopt, false},
    };
    for (const auto& [stored, want] : cases) {
        SCOPED_TRACE(stored ? "'" + *stored + "'" : "no row");
        test::DataRoot root;
        if (stored) {
            auto app = root.open_app_db();
            test::run_sql(*app, "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES "
                                "('lyrics.musixmatch_enabled', '" + *stored + "', 'bool', 1)");
            app->close();
        }
        // Presetting the opposite value keeps a result of the previous case from passing as this
        // one's.
        musixmatch::set_enabled(!want);
        // The returned state is dropped at once; the switch can still be read because it is not
        // part of the state.
        ASSERT_TRUE(init_ok(root.paths));
        EXPECT_EQ(musixmatch::is_enabled(), want);
    }
}

TEST(AppStateInit, ThePlugInRuntimeIsBuiltAfterTheSwitchesAndBeforeAnyProfile) {
    test::DataRoot root;
    {
        auto app = root.open_app_db();
        test::run_sql(*app, "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES "
                            "('network.offline_mode', 'true', 'bool', 1)");
        app->close();
    }
    // The switch starts off, so seeing it on inside the callback can only come from the stored
    // row.
    offline::set_offline(false);
    bool built = false;
    bool offline_when_built = false;
    // Starts as true, the failing value, so the check below cannot pass if the callback never
    // runs.
    bool profile_when_built = true;
    const std::atomic<std::uint64_t>* epoch_given = nullptr;
    auto state = state::app_state_init(
        root.paths, [&](const AppPaths& paths, const std::shared_ptr<db::Pool>& app_pool,
                        std::shared_ptr<const std::atomic<std::uint64_t>> epoch) -> tl::expected<void, AppError> {
            built = app_pool != nullptr && paths.data_root() == root.paths.data_root();
            offline_when_built = offline::is_offline();
            profile_when_built = fs::exists(root.paths.profile_db_path(1));
            // Only the address is kept. Comparing it later with the state's own counter shows that
            // both share one object rather than equal copies.
            epoch_given = epoch.get();
            return {};
        });
    ASSERT_TRUE(state) << state.error().to_string();
    EXPECT_TRUE(built);
    EXPECT_TRUE(offline_when_built) << "the offline switch is read before the runtime is built";
    EXPECT_FALSE(profile_when_built) << "the first profile is made only after the runtime";
    EXPECT_EQ(epoch_given, &(*state)->plugin_epoch()) << "the runtime runs on the state's time base";
    EXPECT_EQ((*state)->active_profile_id().value_or(-1), 1);
    // The stored row turned the process-wide switch on; it is put back so that later tests do not
    // inherit it.
    offline::set_offline(false);
}

TEST(AppStateInit, ARuntimeThatCannotBeBuiltEndsStartUpBeforeAnyProfile) {
    // A returned error keeps its text unchanged. A thrown standard exception is turned into an
    // error with the "plugin runtime init join: " prefix and its what() text, and a thrown value
    // of another type, such as 7, becomes "unknown exception".
    const std::pair<std::function<tl::expected<void, AppError>()>, std::string> cases[] = {
        {[]() -> tl::expected<void, AppError> { return tl::unexpected(AppError::other("plugin runtime init: no engine")); },
         "plugin runtime init: no engine"},
        {[]() -> tl::expected<void, AppError> { throw std::runtime_error("the task was cancelled"); },
         "plugin runtime init join: the task was cancelled"},
        {[]() -> tl::expected<void, AppError> { throw 7; }, "plugin runtime init join: unknown exception"},
    };
    for (const auto& [outcome, text] : cases) {
        SCOPED_TRACE(text);
        test::DataRoot root;
        // The outcome runs inside the callback, so a throw leaves through it and has to be caught
        // by app_state_init.
        auto state = state::app_state_init(
            root.paths, [&](const AppPaths&, const std::shared_ptr<db::Pool>&,
                            std::shared_ptr<const std::atomic<std::uint64_t>>) { return outcome(); });
        ASSERT_FALSE(state);
        EXPECT_EQ(state.error().to_string(), text);
        // The database is opened again to show that the refused start left the profile table
        // empty.
        auto app = root.open_app_db();
        EXPECT_EQ(test::text_of(*app, "SELECT COUNT(*) FROM profile"), "0");
        app->close();
    }
}

TEST(AppStateInit, AProfileDatabaseFromANewerBuildEndsStartUp) {
    test::DataRoot root;
    {
        auto app = root.open_app_db();
        test::DataRoot::add_profile(*app, "one", 100);
        app->close();
        fs::create_directories(root.paths.profile_dir(1));
        auto profile = test::open_pool(root.paths.profile_db_path(1));
        // Only the profile's database gets this row. The application database stays acceptable, so
        // the refusal has to name the Profile scope.
        test::record_row(*profile, 20991231000000, migrations::sha384("x"));
        profile->close();
    }
    auto state = state::app_state_init(root.paths);
    ASSERT_FALSE(state);
    // The cast gives null for any other kind of error, hence the check before the scope is read.
    const auto* refused = state.error().as<AppError::SchemaFromTheFuture>();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->scope, SchemaScope::Profile);
}

TEST(AppStateInit, AWritableConfiguredCacheRootIsClaimedAndUsed) {
    test::DataRoot root;
    // Neither level of this path exists beforehand, so start-up has to create both.
    const auto cache = root.tmp.path() / "elsewhere" / "cache";
    {
        auto app = root.open_app_db();
        ASSERT_TRUE(storage::root::write_app_setting(*app, storage::root::kCacheRootKey, cache.string()));
        app->close();
    }
    auto state = init_ok(root.paths);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->paths().cache_root(), cache);
    EXPECT_FALSE(state->cache_root_fallback());
    // Read in binary mode so that the comparison covers the exact bytes, with no newline
    // translation.
    std::ifstream marker(cache / ".larkspin-cache", std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(marker), {}};
    EXPECT_EQ(content, storage::root::kMarkerContent);
    // The length is pinned as well, so a change to the constant itself does not go unnoticed.
    EXPECT_EQ(content.size(), 99u);
    // Each cache folder must be under the configured root and absent from the data root, which
    // rules out creating them in both places.
    for (const char* folder : {"metadata_artwork", "motion_cache", "canvas_cache"}) {
        EXPECT_TRUE(fs::is_directory(cache / folder)) << folder;
        EXPECT_FALSE(fs::exists(root.paths.data_root() / folder)) << folder;
    }
    // The profile's artwork follows the cache root, unlike its database.
    EXPECT_TRUE(fs::is_directory(cache / "profiles" / "1" / "artwork"));
    EXPECT_TRUE(fs::is_regular_file(root.paths.profile_db_path(1)));  // databases stay in the data root
}

TEST(AppStateInit, AForeignConfiguredCacheRootFallsBackToTheDataRootForThisRun) {
    test::DataRoot root;
    const auto foreign = root.tmp.path() / "foreign";
    // A "profiles" folder without a marker file beside it is what makes this root count as someone
    // else's.
    fs::create_directories(foreign / "profiles");
    {
        auto app = root.open_app_db();
        ASSERT_TRUE(storage::root::write_app_setting(*app, storage::root::kCacheRootKey, foreign.string()));
        app->close();
    }
    // An unusable cache root does not end start-up: the state is built and carries the configured
    // path and the reason.
    auto state = init_ok(root.paths);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->paths().cache_root(), root.paths.data_root());
    ASSERT_TRUE(state->cache_root_fallback());
    EXPECT_EQ(state->cache_root_fallback()->configured, foreign);
    EXPECT_EQ(state->cache_root_fallback()->reason,
              foreign.string() + " already contains a \"profiles\" folder that Larkspin did not create");
    // A refused folder must not be marked, or the next start could take it for one of its own.
    EXPECT_FALSE(fs::exists(foreign / ".larkspin-cache"));
    // The setting stays, so the next start tries again.
    EXPECT_EQ(storage::root::read_app_setting(state->app_pool(), storage::root::kCacheRootKey), foreign.string());
}

// The copy of a shipped plug-in that older versions kept in the data tree goes
// once the installation's own plug-ins folder is there, and only then.
TEST(AppStateInit, TheDataTreesCopyOfAShippedPlugInGoesOnlyBesideAnInstallationFolder) {
    auto& logs = test::LogCapture::instance();
    // The captured log is shared by the whole test program, so the checks compare this count with
    // the one taken before the start instead of expecting a fixed number.
    const auto removed_line = [&] { return logs.count("info larkspin::state: removed pre-1.5.1 bundled plugin leftover"); };
    for (const bool installed : {false, true}) {
        test::TempDir tmp;
        const fs::path shipped = tmp.path() / "install" / "plugins";
        // The shipped folder holds a plug-in of the same name as the copy made below.
        if (installed) fs::create_directories(shipped / "web-radio");
        const auto paths = AppPaths::create(tmp.path() / "data", installed ? std::optional(shipped) : std::nullopt);
        const fs::path copy = paths.plugin_paths().plugins / "web-radio";
        fs::create_directories(copy / "dist");
        std::ofstream(copy / "dist" / "plugin.wasm") << "old";
        std::ofstream(copy / "manifest.toml") << "old";
        const fs::path other = paths.plugin_paths().plugins / "someone-else";
        // This one has no counterpart among the shipped plug-ins and has to survive in both cases.
        fs::create_directories(other);

        const auto before = removed_line();
        ASSERT_TRUE(init_ok(paths));
        // Without an installation folder the copy is the only one there is, so it stays and the
        // count does not move. With one, the copy goes and the count rises by exactly one.
        EXPECT_EQ(fs::exists(copy), !installed) << installed;
        EXPECT_TRUE(fs::is_directory(other)) << installed;
        EXPECT_EQ(removed_line(), before + (installed ? 1 : 0)) << installed;
        // Started again: nothing left to remove, nothing logged.
        ASSERT_TRUE(init_ok(paths));
        EXPECT_EQ(removed_line(), before + (installed ? 1 : 0)) << installed;
    }
}

}  // namespace
}  // namespace larkspin

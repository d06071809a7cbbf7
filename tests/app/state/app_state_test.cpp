/*
 * Checks how AppState is built on disk, how access to the active profile is leased, and how the
 * offline and Musixmatch switches are loaded and stored. The switch tests mostly write an
 * application database first, close it, and then let a build or a direct load read it. The results
 * are read through free functions, because the switches are process-wide and not held by the
 * state. For that reason a test presets a switch to the value it does not expect before loading,
 * so that a leftover cannot pass for a result.
 */
#include "app/state/app_state.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/musixmatch.hpp"
#include "app/db/app_db_open.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Prepares a migrated "app.db" under `root` with, when given, the stored offline value.
void store_offline_value(const fs::path& root, std::optional<std::string> value) {
    auto pool = app_db::open(root / "app.db");
    // A fatal assertion returns only from this helper, which is why it returns void; the calling
    // test carries on.
    ASSERT_TRUE(pool) << pool.error().to_string();
    // Without a value the table exists but has no row for the key, which is a case of its own for
    // the load.
    if (value) {
        ASSERT_TRUE((*pool)->with_connection([&](db::SqliteConnection& c) {
            return c.execute(
                "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('network.offline_mode', ?, 'bool', 0)",
                *value);
        }));
    }
    (*pool)->close();
}

TEST(AppState, BuildCreatesTheFoldersAndTheDatabase) {
    test::TempDir tmp;
    const auto paths = AppPaths::create(tmp.path() / "data");
    auto state = AppState::build(paths);
    ASSERT_TRUE(state) << state.error().to_string();
    EXPECT_TRUE(fs::is_directory(paths.profiles_dir()));
    EXPECT_TRUE(fs::is_directory(paths.plugin_paths().plugins));
    EXPECT_TRUE(fs::is_regular_file(paths.app_db_path()));
    EXPECT_EQ((*state)->paths().app_db_path(), paths.app_db_path());
    // Building the state opens no profile; the slot stays empty until one is put into it.
    EXPECT_FALSE((*state)->active_profile_id().has_value());
    // The insert succeeds only if the migrations have already created app_setting.
    EXPECT_TRUE((*state)->app_pool().with_connection([](db::SqliteConnection& c) {
        return c.execute("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('k', 'v', 'string', 1)");
    }));
}

TEST(AppState, TheProfileRepositoryIsLeasedAndFollowsTheExpectedProfile) {
    test::TempDir tmp;
    const auto paths = AppPaths::create(tmp.path() / "data");
    auto state = AppState::build(paths);
    ASSERT_TRUE(state) << state.error().to_string();
    // Passing no id accepts whichever profile is active, so the error only says that there is
    // none. Passing 5 also names the expected id and shows the active one as None.
    EXPECT_EQ((*state)->profile_repo(std::nullopt).error().to_string(), "no profile is currently active");
    EXPECT_EQ((*state)->profile_repo(5).error().to_string(), "active profile changed (expected id=5, active id=None)");

    auto pool = db::Pool::open(profile_db::pool_options(tmp.path() / "five.db", paths.app_db_path()));
    ASSERT_TRUE(pool) << pool.error().message;
    auto five = ActiveProfile::make(5, *pool);
    // Taken before the profile is moved into the slot, so the lease count can still be read
    // afterwards.
    const auto leases = five.leases;
    (*state)->profile_slot().replace(std::move(five));
    {
        // The lease lives as long as the returned repository, so the count is 1 inside this block
        // and 0 after it.
        auto repo = (*state)->profile_repo(5);
        ASSERT_TRUE(repo) << repo.error().to_string();
        EXPECT_EQ(repo->pool, *pool);
        EXPECT_EQ(leases->count(), 1U);
        // This second lease belongs to a temporary and ends with the statement.
        EXPECT_TRUE((*state)->profile_repo(std::nullopt));
    }
    EXPECT_EQ(leases->count(), 0U);
    // Asking for 7 while 5 is active is refused, and the refusal must leave no lease behind.
    EXPECT_EQ((*state)->profile_repo(7).error().to_string(), "active profile changed (expected id=7, active id=Some(5))");
    EXPECT_EQ(leases->count(), 0U);
}

TEST(AppState, BuildFailsWhenTheDataRootCannotBeCreated) {
    test::TempDir tmp;
    // A regular file stands where a parent folder is needed, so creating the data root beneath it
    // has to fail.
    std::ofstream(tmp.path() / "file") << "x";
    const auto state = AppState::build(AppPaths::create(tmp.path() / "file" / "data"));
    ASSERT_FALSE(state);
    EXPECT_NE(state.error().as<AppError::Io>(), nullptr);
}

TEST(Offline, StartUpLoadAcceptsOnlyOneAndTrue) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"1", true},      {"true", true},  {"TRUE", false}, {"yes", false},
        {"", false},      {"0", false},    {"false", false}, {" true", false},
        {std::nullopt, false},
    };
    for (const auto& [stored, want] : cases) {
        test::TempDir tmp;
        store_offline_value(tmp.path(), stored);
        offline::set_offline(!want);  // the load must overwrite whatever was there
        // The temporary folder itself is the data root here, so the build opens the app.db
        // prepared above.
        ASSERT_TRUE(AppState::build(AppPaths::create(tmp.path())));
        EXPECT_EQ(offline::is_offline(), want) << (stored ? "'" + *stored + "'" : "no row");
    }
}

// The statements a start-up load runs on the application database, read by a trace.
std::vector<std::string> statements_of(const fs::path& root, void (*load)(db::Pool&)) {
    std::vector<std::string> statements;
    db::PoolOptions options;
    options.file = root / "app.db";
    // The trace is installed as a connection opens, so it is in place before the load runs its
    // query.
    options.after_connect = [&statements](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
        // For this event SQLite passes the statement text with parameters unexpanded: a bound key
        // would show up as a question mark, not as its value.
        sqlite3_trace_v2(
            c.raw(), SQLITE_TRACE_STMT,
            [](unsigned, void* seen, void*, void* sql) {
                static_cast<std::vector<std::string>*>(seen)->emplace_back(static_cast<const char*>(sql));
                return 0;
            },
            &statements);
        return {};
    };
    auto pool = std::move(*db::Pool::open(std::move(options)));
    load(*pool);
    // The connections hold the address of the local vector, so the pool is closed before the
    // vector is handed back.
    pool->close();
    return statements;
}

TEST(StartUpSwitches, EachLoadRunsItsQueryWithTheKeyWrittenIn) {
    // Plain function pointers let one loop drive both switches; the lambdas in the table capture
    // nothing, so they convert to them.
    struct Case {
        std::string key;
        void (*load)(db::Pool&);
        bool (*read)();
        void (*reset)(bool);
        std::string query;
    };
    const Case cases[] = {
        {"network.offline_mode", offline::load_from_settings, [] { return offline::is_offline(); },
         [](bool on) { offline::set_offline(on); }, "SELECT value FROM app_setting WHERE key = 'network.offline_mode'"},
        {"lyrics.musixmatch_enabled", musixmatch::load_from_settings, [] { return musixmatch::is_enabled(); },
         [](bool on) { musixmatch::set_enabled(on); },
         "SELECT value FROM app_setting WHERE key = 'lyrics.musixmatch_enabled'"},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        {
            auto pool = app_db::open(tmp.path() / "app.db");
            ASSERT_TRUE(pool) << pool.error().to_string();
            ASSERT_TRUE((*pool)->with_connection([&](db::SqliteConnection& conn) {
                return conn.execute(
                    "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES (?, '1', 'bool', 0)", c.key);
            }));
            (*pool)->close();
        }
        // Off before the load, so that reading it as on proves that the stored '1' was picked up.
        c.reset(false);
        const auto statements = statements_of(tmp.path(), c.load);
        EXPECT_TRUE(c.read()) << c.key;
        // The text must match in full, which only works when the key is written into the query as
        // a literal. Other statements in the trace are ignored.
        EXPECT_NE(std::find(statements.begin(), statements.end(), c.query), statements.end()) << c.key;
        c.reset(false);
    }
}

TEST(Offline, AnUnreadableSettingStartsOnline) {
    test::TempDir tmp;
    auto state = std::move(*AppState::build(AppPaths::create(tmp.path())));
    ASSERT_TRUE(state->app_pool().with_connection([](db::SqliteConnection& c) {
        // The table is still there but lacks the column, so the query itself fails, which differs
        // from finding no row.
        return c.exec("DROP TABLE app_setting; CREATE TABLE app_setting (key TEXT PRIMARY KEY)");  // no value column
    }));
    // Starting from on shows that a failed read turns the switch off instead of leaving it as it
    // was.
    offline::set_offline(true);
    auto& logs = test::LogCapture::instance();
    const auto before = logs.text();
    offline::load_from_settings(state->app_pool());
    EXPECT_FALSE(offline::is_offline());
    EXPECT_EQ(logs.text(), before) << "a failed read of the switch is not logged";
}

TEST(Offline, StoreUpsertsTheSetting) {
    test::TempDir tmp;
    auto state = std::move(*AppState::build(AppPaths::create(tmp.path())));
    clock::ScopedTestClock clock(1'700'000'000'123);
    ASSERT_TRUE(offline::store_setting(state->app_pool(), true));
    // The second store happens at 1700000000123 + 5, so the row must carry 1700000000128 and the
    // value "false".
    clock.advance(5);
    ASSERT_TRUE(offline::store_setting(state->app_pool(), false));

    (void)state->app_pool().with_connection([](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
        auto stmt = std::move(*c.prepare(
            "SELECT key, value, value_type, updated_at FROM app_setting WHERE key = 'network.offline_mode'"));
        // The fatal assertions return without a value and cannot be used in a lambda that returns
        // a result, so the failure is added by hand.
        if (!*stmt.step()) {
            ADD_FAILURE() << "no offline-mode row";
            return {};
        }
        EXPECT_EQ(stmt.column_text(0), "network.offline_mode");
        EXPECT_EQ(stmt.column_text(1), "false");
        EXPECT_EQ(stmt.column_text(2), "bool");
        EXPECT_EQ(stmt.column_int64(3), 1'700'000'000'128);
        EXPECT_FALSE(*stmt.step());  // one row
        return {};
    });

    // With the table gone the store has to report an error, in which SQLite's own message follows
    // the "database error: " prefix.
    ASSERT_TRUE(state->app_pool().with_connection([](db::SqliteConnection& c) { return c.exec("DROP TABLE app_setting"); }));
    const auto failed = offline::store_setting(state->app_pool(), true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "database error: no such table: app_setting");
}

}  // namespace
}  // namespace larkspin

// The one profile-setting write on a real database file: a new row takes the
// type given, an existing row keeps or replaces its own, and a missing time
// takes the database's clock in whole seconds.
#include "core/db/setting_upsert.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

#include <sqlite3.h>
#include <vector>

namespace larkspin::db {
namespace {

// From here on the connection's statements are added to `seen` as they run,
// until the trace is turned off.
void record_statements(SqliteConnection& conn, std::vector<std::string>& seen) {
    // SQLITE_TRACE_STMT passes the statement's text with its ? marks unexpanded, so the tests can
    // compare against fixed SQL whatever values are bound. The connection keeps only the address
    // of `seen`, so the vector has to outlive the trace.
    sqlite3_trace_v2(
        conn.raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* out, void*, void* sql) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(static_cast<const char*>(sql));
            return 0;
        },
        &seen);
}

// The primary key on key is the constraint that ON CONFLICT(key) has to match. The CHECK and NOT
// NULL rules make a write with an unknown type or no time fail instead of being stored.
constexpr std::string_view kCreateTable =
    "CREATE TABLE profile_setting (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL,"
    " value_type TEXT NOT NULL CHECK (value_type IN ('string', 'int', 'bool', 'json')),"
    " updated_at INTEGER NOT NULL)";

struct StoredRow {
    std::string value;
    std::string value_type;
    std::int64_t updated_at = 0;
};

class ProfileSettingUpsert : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Pool::open(PoolOptions{.file = dir_.path() / "data.db", .max_connections = 2});
        ASSERT_TRUE(opened) << opened.error().message;
        pool_ = *opened;
        auto made = pool_->with_connection([](SqliteConnection& conn) { return conn.execute(kCreateTable); });
        ASSERT_TRUE(made) << made.error().message;
    }

    // Reads one setting back through the pool. Database errors travel out of the lambda and are
    // reported after it; a missing row is reported inside and then counts as a successful read, so
    // it fails the test once and the caller gets an empty StoredRow with time 0.
    StoredRow row(std::string_view key) {
        StoredRow out;
        auto read = pool_->with_connection([&](SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            auto stmt = conn.bound("SELECT value, value_type, updated_at FROM profile_setting WHERE key = ?", key);
            if (!stmt) return tl::unexpected(stmt.error());
            auto step = (*stmt)->step();
            if (!step) return tl::unexpected(step.error());
            EXPECT_TRUE(*step) << key;
            if (!*step) return {};
            out = StoredRow{(*stmt)->column_text(0).value_or(""), (*stmt)->column_text(1).value_or(""),
                            (*stmt)->column_int64(2)};
            return {};
        });
        EXPECT_TRUE(read) << read.error().message;
        return out;
    }

    // Members are destroyed in reverse order, so the fixture lets go of its pool before the
    // directory that holds the database file.
    test::TempDir dir_;
    std::shared_ptr<Pool> pool_;
};

TEST_F(ProfileSettingUpsert, an_existing_row_keeps_or_replaces_its_type_as_asked) {
    // The name doubles as the key, so each case starts with no row of its own. on_held_connection
    // chooses the overload: the one that takes the pool, or the one that takes a connection
    // already obtained from with_connection. stored_type is the type expected after the second
    // write.
    struct Case {
        const char* name;
        ExistingType existing;
        bool on_held_connection;
        const char* stored_type;
    };
    const Case cases[] = {
        {"replace", ExistingType::Replace, false, "string"},
        {"keep", ExistingType::Keep, false, "int"},
        {"replace_in_transaction", ExistingType::Replace, true, "string"},
        {"keep_in_transaction", ExistingType::Keep, true, "int"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(upsert_profile_setting(*pool_, c.name, "1", "int", 100));
        EXPECT_EQ(row(c.name).value_type, "int");  // a new row takes the type given, whatever the mode
        auto written = c.on_held_connection
                           ? pool_->with_connection([&](SqliteConnection& conn) {
                                 return upsert_profile_setting(conn, c.name, "two", "string", 200, c.existing);
                             })
                           : upsert_profile_setting(*pool_, c.name, "two", "string", 200, c.existing);
        ASSERT_TRUE(written) << written.error().message;
        // Value and time change in both modes; just the type depends on the mode. Under Keep,
        // ("1", int, 100) followed by ("two", string, 200) leaves ("two", int, 200).
        const StoredRow stored = row(c.name);
        EXPECT_EQ(stored.value, "two");
        EXPECT_EQ(stored.value_type, c.stored_type);
        EXPECT_EQ(stored.updated_at, 200);
    }
}

TEST_F(ProfileSettingUpsert, no_time_given_stamps_whole_seconds_of_the_database_clock) {
    const auto now_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Rounded down like the stamp it is compared with: a write at 1'234'567 ms stamps 1'234'000,
    // which would fall below an unrounded start taken in the same second.
    const std::int64_t before = now_ms() / 1000 * 1000;
    for (ExistingType existing : {ExistingType::Replace, ExistingType::Keep}) {
        // A time of 5 fails both the whole-second check and the lower bound, so a second write
        // that left the old time in place would be noticed. This write also puts DE back over the
        // FR of the previous turn.
        ASSERT_TRUE(upsert_profile_setting(*pool_, "radio.preferred_country", "DE", "string", 5, existing));
        ASSERT_TRUE(upsert_profile_setting(*pool_, "radio.preferred_country", "FR", "string", std::nullopt, existing));
        const StoredRow stored = row("radio.preferred_country");
        EXPECT_EQ(stored.value, "FR");
        EXPECT_EQ(stored.updated_at % 1000, 0);
        EXPECT_GE(stored.updated_at, before);
        EXPECT_LE(stored.updated_at, now_ms());
    }
}

// With a time, a write that replaces the row's type runs the one upsert of the
// player's settings, every parameter bound, the time as given.
TEST_F(ProfileSettingUpsert, a_given_time_runs_the_upsert_with_four_bound_values) {
    std::vector<std::string> seen;
    auto run = pool_->with_connection([&](SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        record_statements(conn, seen);
        // Neither time is a multiple of 1000, so rounding to whole seconds would show in the
        // stored row.
        auto written = upsert_profile_setting(conn, "audio.mono", "true", "bool", 1'700'000'000'123);
        if (written) written = upsert_profile_setting(conn, "audio.mono", "1", "int", 1'700'000'000'456);
        // Reached whether or not the writes succeeded, so the connection leaves the lambda with no
        // pointer to the local vector.
        sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
        return written;
    });
    ASSERT_TRUE(run) << run.error().message;
    const std::string upsert =
        "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
        "VALUES (?, ?, ?, ?)\n"
        "ON CONFLICT(key) DO UPDATE SET\n"
        "value = excluded.value,\n"
        "value_type = excluded.value_type,\n"
        "updated_at = excluded.updated_at";
    // Inserting and replacing run the same statement, and a separate lookup or a BEGIN would have
    // added an entry.
    EXPECT_EQ(seen, (std::vector<std::string>{upsert, upsert}));
    const StoredRow stored = row("audio.mono");
    EXPECT_EQ(stored.value, "1");
    EXPECT_EQ(stored.value_type, "int");
    EXPECT_EQ(stored.updated_at, 1'700'000'000'456);
}

// The application-setting write runs the statement of its value type, the type
// written in the statement, and an existing row keeps its own type.
TEST(AppSettingUpsert, runs_the_statement_of_its_value_type) {
    test::TempDir dir;
    auto opened = Pool::open(PoolOptions{.file = dir.path() / "app.db", .max_connections = 1});
    ASSERT_TRUE(opened) << opened.error().message;
    std::vector<std::string> seen;
    // The type stands in the text as a literal, so three values are bound here instead of four.
    const auto expected = [](std::string_view type) {
        return "INSERT INTO app_setting (key, value, value_type, updated_at)\n         VALUES (?, ?, '" +
               std::string(type) +
               "', ?)\n         ON CONFLICT(key) DO UPDATE\n            SET value = excluded.value, updated_at = "
               "excluded.updated_at";
    };
    auto run = (*opened)->with_connection([&](SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        if (auto made = conn.execute(
                "CREATE TABLE app_setting (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL,"
                " value_type TEXT NOT NULL CHECK (value_type IN ('string', 'int', 'bool', 'json')),"
                " updated_at INTEGER NOT NULL)");
            !made)
            return made;
        // Started after the table is made and stopped before the SELECT, so `seen` holds the four
        // writes alone.
        record_statements(conn, seen);
        if (auto w = upsert_app_setting(conn, "a", "{}", SettingType::Json, 1); !w) return w;
        if (auto w = upsert_app_setting(conn, "b", "x", SettingType::String, 2); !w) return w;
        if (auto w = upsert_app_setting(conn, "c", "true", SettingType::Bool, 3); !w) return w;
        if (auto w = upsert_app_setting(conn, "a", "[]", SettingType::String, 4); !w) return w;
        sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
        auto stmt = conn.bound("SELECT value, value_type, updated_at FROM app_setting WHERE key = 'a'");
        if (!stmt) return tl::unexpected(stmt.error());
        auto step = (*stmt)->step();
        if (!step) return tl::unexpected(step.error());
        EXPECT_TRUE(*step);
        EXPECT_EQ((*stmt)->column_text(0).value_or(""), "[]");
        EXPECT_EQ((*stmt)->column_text(1).value_or(""), "json");  // kept on conflict
        EXPECT_EQ((*stmt)->column_int64(2), 4);
        return {};
    });
    ASSERT_TRUE(run) << run.error().message;
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[0], expected("json"));
    // The text around the type is 199 characters long, so json gives 199 + 4 = 203 and string
    // gives 199 + 6 = 205.
    EXPECT_EQ(seen[0].size(), 203U);
    EXPECT_EQ(seen[1], expected("string"));
    EXPECT_EQ(seen[1].size(), 205U);
    EXPECT_EQ(seen[2], expected("bool"));
    // This write met a row stored as json and still ran the string statement: the type passed
    // picks the statement, not the type stored.
    EXPECT_EQ(seen[3], expected("string"));
}

}  // namespace
}  // namespace larkspin::db

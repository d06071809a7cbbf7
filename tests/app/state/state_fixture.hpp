#pragma once
// A data root in a temporary folder and small direct reads and writes on its
// databases, for the tests of the state's start-up and profile changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/db/app_db_open.hpp"
#include "app/base/paths.hpp"
#include "core/db/pool.hpp"
#include "core/repository/profiles.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

// One text of a query's first row; none for no row or NULL.
inline std::optional<std::string> text_of(db::Pool& pool, const std::string& sql) {
    auto v = pool.with_connection([&](db::SqliteConnection& c) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = c.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<std::string>{};
        return stmt->column_text(0);
    });
    EXPECT_TRUE(v) << v.error().message;
    return v ? *v : std::nullopt;
}

// The stored resume point as "track|position", or "missing".
inline std::string resume_point_text(db::Pool& pool) {
    return text_of(pool, "SELECT (SELECT value FROM profile_setting WHERE key = 'player.last_track_id') "
                         "|| '|' || (SELECT value FROM profile_setting WHERE key = 'player.last_position_ms')")
        .value_or("missing");
}

inline void run_sql(db::Pool& pool, const std::string& sql) {
    auto done = pool.with_connection([&](db::SqliteConnection& c) { return c.exec(sql); });
    ASSERT_TRUE(done) << done.error().message;
}

struct DataRoot {
    TempDir tmp;
    AppPaths paths = AppPaths::create(tmp.path() / "data");

    // Opens (creating and migrating) "app.db" on its own pool, for preparing rows
    // before the state exists.
    std::shared_ptr<db::Pool> open_app_db() const {
        auto pool = app_db::open(paths.app_db_path());
        EXPECT_TRUE(pool) << pool.error().to_string();
        return pool ? *pool : nullptr;
    }

    // A profile row with the given last-used time; its database is created on
    // first activation.
    static std::int64_t add_profile(db::Pool& app_pool, std::string_view name, std::int64_t last_used_at) {
        ProfileRepository repo(app_pool);
        auto id = repo.create(NewProfile{name, "blue", std::nullopt, last_used_at});
        EXPECT_TRUE(id);
        EXPECT_TRUE(repo.set_data_dir(*id, "profiles/" + std::to_string(*id)));
        return *id;
    }

    static void set_last_profile(db::Pool& app_pool, const std::string& value) {
        auto done = app_pool.with_connection([&](db::SqliteConnection& c) {
            return c.execute(
                "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('app.last_profile_id', ?, 'int', 1) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                value);
        });
        ASSERT_TRUE(done) << done.error().message;
    }
};

}  // namespace larkspin::test

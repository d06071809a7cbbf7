/*
 * Opens a pool on a new database file, applies the profile migrations and clears the setting table
 * before each test. Derived fixtures then add rows with store and read them back through pool.
 */
#pragma once
// A migrated profile database in a temporary folder whose setting table starts
// empty, for the readers of single rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/db/db_fixture.hpp"
#include "support/migration_folder.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class EmptyProfileSettings : public ::testing::Test {
protected:
    void SetUp() override {
        pool = test::open_pool(tmp.path() / "data.db");
        ASSERT_TRUE(pool);
        auto migrated = pool->with_connection([](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
            auto done = test::apply_migration_folder(c, test::profile_migrations_dir());
            if (!done) return tl::unexpected(DatabaseError{done.error()});
            return {};
        });
        ASSERT_TRUE(migrated) << migrated.error().message;
        test::exec(*pool, "DELETE FROM profile_setting");
    }

    // The value type is 'string' whatever the text holds, so readers under test must judge the
    // text itself.
    void store(const std::string& key, const std::string& value) {
        auto done = pool->with_connection([&](db::SqliteConnection& c) {
            return c.execute(
                "INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 0)",
                key, value);
        });
        ASSERT_TRUE(done) << done.error().message;
    }

    // Declared before pool: members are destroyed in reverse order, so the pool handle is released
    // before the folder that holds its database.
    test::TempDir tmp;
    std::shared_ptr<db::Pool> pool;
};

}  // namespace larkspin::test

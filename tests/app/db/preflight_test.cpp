/*
 * Tests the checks made on the application and profile databases before they are opened for use. A
 * test builds a folder layout in a chosen state, such as an unknown migration row or one pending
 * migration, runs schema_guard::preflight on it, then looks at the error, the files on disk and
 * the number of prompts. CountingPrompt plays the user by handing out a callback that counts its
 * calls. The application database is examined before the profile, and the tests pin down which
 * results of the first keep the second from being reached.
 */
#include "app/db/preflight.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/db/app_db_open.hpp"
#include "app/db/migrator.hpp"
#include "app/db/profile_db_open.hpp"
#include "db_fixture.hpp"
#include "support/in_child.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
namespace pmb = pre_migration_backup;

// Gives the same answer to every question, by default a refusal to migrate. The callback from
// prompt() captures this object by pointer, so the object must outlive the preflight call and must
// not be moved in between.
struct CountingPrompt {
    int calls = 0;
    pmb::BackupChoice answer = pmb::BackupChoice::DontMigrate;
    pmb::BackupPrompt prompt() {
        return [this](SchemaScope, const pmb::BackupFailure&) {
            ++calls;
            return answer;
        };
    }
};

// A layout with a migrated app.db holding one profile (id 1) and its data.db.
AppPaths layout_with_profile(const fs::path& root) {
    const auto paths = AppPaths::create(root);
    auto app = std::move(*app_db::open(paths.app_db_path()));
    test::exec(*app, "INSERT INTO profile (id, name, data_dir, created_at, last_used_at) VALUES (1, 'a', 'profiles/1', 0, 0)");
    auto profile = profile_db::open(paths.profile_db_path(1), paths.app_db_path());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(profile) << profile.error().to_string();
    profile->close();
    app->close();
    return paths;
}

// Records a migration that the program's own set does not contain, which preflight reports as
// SchemaFromTheFuture.
void add_unknown_row(const fs::path& db) {
    auto pool = test::open_pool(db);
    test::record_row(*pool, 20991231000000, migrations::sha384("x"));
    pool->close();
}

TEST(Preflight, AFirstRunCreatesNothingAndAsksNothing) {
    test::TempDir tmp;
    CountingPrompt prompt;
    EXPECT_TRUE(schema_guard::preflight(AppPaths::create(tmp.path() / "root"), prompt.prompt()));
    // Neither building the paths nor the check itself may create the root folder.
    EXPECT_FALSE(fs::exists(tmp.path() / "root"));
    EXPECT_EQ(prompt.calls, 0);
}

TEST(Preflight, ARefusedApplicationDatabaseStopsBeforeTheProfile) {
    test::TempDir tmp;
    const auto paths = layout_with_profile(tmp.path());
    add_unknown_row(paths.app_db_path());
    // Both databases would be refused, so the App scope below proves that the application database
    // is checked first and that its refusal ends the run.
    add_unknown_row(paths.profile_db_path(1));
    CountingPrompt prompt;
    const auto refused = schema_guard::preflight(paths, prompt.prompt());
    ASSERT_FALSE(refused);
    const auto* e = refused.error().as<AppError::SchemaFromTheFuture>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->scope, SchemaScope::App);
}

TEST(Preflight, AnInconclusiveApplicationDatabaseStillLetsTheProfileBeExamined) {
    test::TempDir tmp;
    const auto paths = layout_with_profile(tmp.path());
    // A bookkeeping table the guard cannot read, while the profile registry stays readable.
    test::exec(*test::open_pool(paths.app_db_path()),
               "ALTER TABLE _sqlx_migrations RENAME TO kept; CREATE TABLE _sqlx_migrations (v INTEGER)");
    // Only the profile carries an unknown row, so a Profile scope in the error shows that the
    // check went on past the unreadable application table.
    add_unknown_row(paths.profile_db_path(1));
    CountingPrompt prompt;
    const auto refused = schema_guard::preflight(paths, prompt.prompt());
    ASSERT_FALSE(refused);
    const auto* e = refused.error().as<AppError::SchemaFromTheFuture>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->scope, SchemaScope::Profile);
    // A schema that is too new is refused outright, without putting a question to the user.
    EXPECT_EQ(prompt.calls, 0);
}

TEST(Preflight, WithoutAProfileOnlyTheApplicationDatabaseIsExamined) {
    test::TempDir tmp;
    const auto paths = AppPaths::create(tmp.path());
    std::move(*app_db::open(paths.app_db_path()))->close();
    CountingPrompt prompt;
    EXPECT_TRUE(schema_guard::preflight(paths, prompt.prompt()));
    // With no profile registered, the check must not create the profiles folder either.
    EXPECT_FALSE(fs::exists(paths.profiles_dir()));
}

// The pre-flight copies a database with pending migrations once; the open that
// follows in the same process neither copies again nor asks.
TEST(Preflight, ABackupTakenByThePreflightIsNotTakenAgainByTheOpen) {
    test::in_child([](const fs::path& dir) {
        const auto paths = AppPaths::create(dir);
        const auto& set = migrations::app_migrations();
        {
            auto pool = test::open_pool(paths.app_db_path());
            // Applies all but the newest migration, leaving exactly one pending, which is what
            // makes a backup necessary.
            ASSERT_TRUE(migrator::run(*pool, test::first(set, set.size() - 1)));
            pool->close();
        }
        CountingPrompt prompt;
        ASSERT_TRUE(schema_guard::preflight(paths, prompt.prompt()));
        // The backup is named after the newest version in the set, not after the version the
        // database is at.
        const fs::path backup = paths.app_db_path().string() + ".pre-" + std::to_string(set.back().version) + ".bak";
        ASSERT_TRUE(fs::is_regular_file(backup));
        fs::remove(backup);  // a second copy would bring it back

        auto app = app_db::open(paths.app_db_path());
        ASSERT_TRUE(app) << app.error().to_string();
        EXPECT_FALSE(fs::exists(backup));
        // A full bookkeeping table shows that the open did apply the pending migration, so the
        // absent backup is not due to it having had nothing to do.
        EXPECT_EQ(test::bookkeeping(**app).size(), set.size());
        EXPECT_EQ(prompt.calls, 0);
    });
}

TEST(Preflight, ADeclinedBackupIsTheResultAndTheDatabaseStaysAsItWas) {
    test::TempDir tmp;
    const auto paths = AppPaths::create(tmp.path());
    const auto& set = migrations::app_migrations();
    {
        auto pool = test::open_pool(paths.app_db_path());
        ASSERT_TRUE(migrator::run(*pool, test::first(set, set.size() - 1)));
        pool->close();
    }
    const fs::path backup = paths.app_db_path().string() + ".pre-" + std::to_string(set.back().version) + ".bak";
    // A non-empty folder at the backup's path makes the copy fail, since a file cannot replace it.
    // That failure is what brings up the prompt.
    fs::create_directories(backup / "x");
    std::ofstream(backup / "x" / "f") << "x";
    CountingPrompt prompt;
    const auto declined = schema_guard::preflight(paths, prompt.prompt());
    ASSERT_FALSE(declined);
    EXPECT_NE(declined.error().as<AppError::PreMigrationBackupDeclined>(), nullptr);
    // One failed backup leads to one question, and the default answer DontMigrate becomes the
    // error checked above.
    EXPECT_EQ(prompt.calls, 1);
    auto pool = test::open_pool(paths.app_db_path());
    // One row short of the full set: the pending migration was not applied after the refusal.
    EXPECT_EQ(test::bookkeeping(*pool).size(), set.size() - 1);
}

}  // namespace
}  // namespace larkspin

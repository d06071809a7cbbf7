/*
 * Exercises the complete opening of the application and profile databases on real files. Taken
 * together the cases fix the order of an open: refuse unknown versions and foreign checksums
 * before any write, back up before a pending migration, then migrate and start the background
 * backfill. Many cases prepare a file in an inner block, close it, record its bytes or rows, open
 * it again and compare. A profile open also attaches the application database, so that one is
 * created first, and profiles are released before bytes are compared because the backfill could
 * still write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "app/db/app_db_open.hpp"
#include "app/db/migrator.hpp"
#include "app/db/pre_migration_backup.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/db/profile_meta.hpp"
#include "app/db/pinyin_backfill.hpp"
#include "app/scan/folder.hpp"
#include "db_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// The database's bytes on disk, its write-ahead log included.
std::string disk_state(const fs::path& db) {
    // A committed change can sit in the write-ahead log alone, so comparing just the main file
    // could miss a write.
    return test::file_bytes(db) + "|" + test::file_bytes(db.string() + "-wal");
}

// Lists finished copies as well as leftovers of an interrupted one, so an empty result means that
// no backup was even begun. Subfolders are not searched.
std::vector<std::string> backups_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        if (name.find(".pre-") != std::string::npos || name.find(".partial") != std::string::npos) out.push_back(name);
    }
    return out;
}

void expect_fully_migrated(db::Pool& pool, const migrations::MigrationSet& set) {
    const auto rows = test::bookkeeping(pool);
    // The loop indexes the set by row number, so a difference in size must end the helper here. A
    // fatal failure returns from this helper only; the calling test goes on.
    ASSERT_EQ(rows.size(), set.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].version, set[i].version);
        EXPECT_EQ(rows[i].success, 1);
        EXPECT_GE(rows[i].execution_time, 0);
    }
}

// Stops the open's background backfill and closes the pool, so nothing writes to
// the file afterwards.
void release(profile_db::ProfileDb profile) { profile.close(); }

// The shipped set without its last migration, applied by the runner.
void migrate_all_but_last(const fs::path& db, const migrations::MigrationSet& set, const fs::path* app_db = nullptr) {
    auto pool = test::open_pool(db);
    // Needed for a profile set: the open attaches the application database under this same name,
    // so the migrations run here under the same conditions.
    if (app_db) test::exec(*pool, "ATTACH DATABASE '" + app_db->string() + "' AS app");
    // With the 16 application migrations this applies 15 and leaves exactly one pending.
    auto run = migrator::run(*pool, test::first(set, set.size() - 1));
    ASSERT_TRUE(run) << run.error().message;
    // Closing here leaves the file to the open that is being tested, with no second connection on
    // it.
    pool->close();
}

TEST(DatabaseOpen, AFreshStartCreatesBothDatabasesWithEveryMigrationAndASecondOpenAppliesNothing) {
    test::TempDir tmp;
    // Neither "root" nor the profile folder exists yet, so both opens have to create their parent
    // folders.
    const fs::path app_db = tmp.path() / "root" / "app.db";
    const fs::path data_db = tmp.path() / "root" / "profiles" / "1" / "data.db";
    // Kept outside the block so that the rows of the first start can be compared after everything
    // was closed and opened again.
    std::vector<test::BookRow> app_rows, profile_rows;
    {
        auto app = app_db::open(app_db);
        ASSERT_TRUE(app) << app.error().to_string();
        expect_fully_migrated(**app, migrations::app_migrations());
        EXPECT_EQ(test::count(**app, "SELECT COUNT(*) FROM profile"), 0);
        app_rows = test::bookkeeping(**app);

        auto profile = profile_db::open(data_db, app_db);
        ASSERT_TRUE(profile) << profile.error().to_string();
        expect_fully_migrated(**profile, migrations::profile_migrations());
        profile_rows = test::bookkeeping(**profile);
        // The application database is attached as `app`.
        EXPECT_EQ(test::count(**profile, "SELECT COUNT(*) FROM app.profile"), 0);
        // The profile goes first because its connections have the application database attached.
        release(std::move(*profile));
        (*app)->close();
    }
    auto app = app_db::open(app_db);
    ASSERT_TRUE(app) << app.error().to_string();
    auto profile = profile_db::open(data_db, app_db);
    ASSERT_TRUE(profile) << profile.error().to_string();
    // The rows include installation times, so equality means that no migration was applied or
    // recorded a second time.
    EXPECT_EQ(test::bookkeeping(**app), app_rows);
    EXPECT_EQ(test::bookkeeping(**profile), profile_rows);
    // The first start had every migration pending, but there was no earlier data to keep, so no
    // copy may exist after either open.
    EXPECT_TRUE(backups_in(app_db.parent_path()).empty());
    EXPECT_TRUE(backups_in(data_db.parent_path()).empty());
    release(std::move(*profile));
}

TEST(DatabaseOpen, ProfilesWithoutACanonicalIdGetANewOneAndOthersKeepTheirs) {
    test::TempDir tmp;
    const fs::path app_db = tmp.path() / "app.db";
    {
        auto app = std::move(*app_db::open(app_db));
        // The rows go in after the first open, so the ids that are missing can only be filled in
        // by the second one.
        test::exec(*app,
                   "INSERT INTO profile (id, name, data_dir, created_at, last_used_at, canonical_id) VALUES "
                   "(1, 'a', 'profiles/1', 0, 0, NULL), (2, 'b', 'profiles/2', 0, 0, 'keep-me'), "
                   "(3, 'c', 'profiles/3', 0, 0, NULL)");
        app->close();
    }
    auto app = app_db::open(app_db);
    ASSERT_TRUE(app) << app.error().to_string();
    // The pattern of a random UUID: the third group starts with 4 and the fourth with 8, 9, a or
    // b.
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> ids;
    for (const std::int64_t id : {1, 3}) {
        auto got = profile_meta::canonical_id(**app, id);
        // The first test is for a failed query, the second for a profile without an id.
        ASSERT_TRUE(got && *got);
        EXPECT_TRUE(std::regex_match(**got, v4)) << **got;
        ids.insert(**got);
    }
    // Two entries in the set show that each profile got its own id and not one shared value.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(*profile_meta::canonical_id(**app, 2), "keep-me");
    // An unknown profile is not an error; it gives the same empty result as a profile without an
    // id.
    EXPECT_EQ(*profile_meta::canonical_id(**app, 99), std::nullopt);
    test::exec(**app, "UPDATE profile SET canonical_id = NULL WHERE id = 2");
    // Reading does not create an id. Missing ones are filled in when the database is opened, so
    // this one stays empty while the pool is in use.
    EXPECT_EQ(*profile_meta::canonical_id(**app, 2), std::nullopt);
}

TEST(DatabaseOpen, AnUnknownMigrationIsRefusedBeforeAnythingWritesToTheFile) {
    test::TempDir tmp;
    const fs::path app_db = tmp.path() / "app.db";
    const fs::path data_db = tmp.path() / "p" / "data.db";
    {
        auto app = std::move(*app_db::open(app_db));
        auto profile = std::move(*profile_db::open(data_db, app_db));
        // The checksum matches no migration either, yet the expected message is about a newer
        // version, since the checksum check leaves unknown versions alone.
        test::record_row(*app, 20991231000000, migrations::sha384("x"), 1, "2099-12-31 00:00:00");
        test::record_row(*profile, 20991231000000, migrations::sha384("x"), 1, "2099-12-31 00:00:00");
        // The backfill has to be stopped before the bytes are recorded; a late write by it would
        // look like a change made by the refused open.
        release(std::move(profile));
        app->close();
    }
    const auto app_before = disk_state(app_db);
    // The refusal has to come from reading alone: filling in ids, backing up or migrating
    // beforehand would change the folder or the file.
    const auto refused_app = app_db::open(app_db);
    ASSERT_FALSE(refused_app);
    EXPECT_EQ(refused_app.error().to_string(),
              "Larkspin's application database was written by a newer version of Larkspin (database schema "
              "20991231000000)");
    EXPECT_EQ(disk_state(app_db), app_before);

    const auto profile_before = disk_state(data_db);
    const auto refused_profile = profile_db::open(data_db, app_db);
    ASSERT_FALSE(refused_profile);
    EXPECT_EQ(refused_profile.error().to_string(),
              "This profile's library was written by a newer version of Larkspin (database schema 20991231000000)");
    EXPECT_EQ(disk_state(data_db), profile_before);
    // No copy is made either, so the version check comes before the backup step.
    EXPECT_TRUE(backups_in(data_db.parent_path()).empty());
}

TEST(DatabaseOpen, AChangedChecksumIsRefusedAndALineEndingDriftIsHealed) {
    test::TempDir tmp;
    const fs::path app_db = tmp.path() / "app.db";
    const fs::path data_db = tmp.path() / "data.db";
    const auto& set = migrations::profile_migrations();
    {
        auto app = std::move(*app_db::open(app_db));
        auto profile = std::move(*profile_db::open(data_db, app_db));
        std::string crlf;
        // Builds the text that a checkout with CRLF line ends would have hashed, by putting a CR
        // before each LF.
        for (char c : set[3].sql) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        test::record_row(*profile, set[3].version, migrations::sha384(crlf));
        release(std::move(profile));
        app->close();
    }
    {
        auto healed = profile_db::open(data_db, app_db);
        ASSERT_TRUE(healed) << healed.error().to_string();
        const auto rows = test::bookkeeping(**healed);
        // The open succeeded and also replaced the stored checksum with the current one, which the
        // runner's exact comparison needs.
        EXPECT_EQ(rows[3].checksum, std::vector<std::uint8_t>(set[3].checksum.begin(), set[3].checksum.end()));
        // This digest belongs to no form of the migration's text, so the next open cannot explain
        // it by line endings.
        test::record_row(**healed, set[5].version, migrations::sha384("something else"));
        release(std::move(*healed));
    }
    const auto before = disk_state(data_db);
    const auto refused = profile_db::open(data_db, app_db);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "This profile's library was written by a different build of Larkspin (migration " +
                  std::to_string(set[5].version) + " does not match)");
    // The refused open must not have repaired, migrated or otherwise written anything before it
    // gave up.
    EXPECT_EQ(disk_state(data_db), before);
}

TEST(DatabaseOpen, APendingMigrationIsBackedUpFirstOrLeftAloneWhenNoCopyCanBeMade) {
    test::TempDir tmp;
    const auto& set = migrations::app_migrations();
    // The copy is named after the last version of the set, the one still pending here, and not
    // after the version the old file had reached.
    const std::string backup_name = "app.db.pre-" + std::to_string(set.back().version) + ".bak";
    {
        const fs::path app_db = tmp.path() / "ok" / "app.db";
        fs::create_directories(app_db.parent_path());
        migrate_all_but_last(app_db, set);
        auto app = app_db::open(app_db);
        ASSERT_TRUE(app) << app.error().to_string();
        expect_fully_migrated(**app, set);
        // Exactly one name is expected, so a leftover partial file would fail the test too.
        EXPECT_EQ(backups_in(app_db.parent_path()), std::vector<std::string>{backup_name});
        auto copy = test::open_pool(app_db.parent_path() / backup_name);
        // One row fewer than the set proves that the copy was taken before the pending migration
        // ran.
        EXPECT_EQ(test::count(*copy, "SELECT COUNT(*) FROM _sqlx_migrations"), static_cast<std::int64_t>(set.size() - 1));
    }
    {
        // No prompt is installed outside the running application: the open refuses.
        const fs::path app_db = tmp.path() / "blocked" / "app.db";
        // A folder with content occupies the name of the backup, so no file can be put there and
        // the copy must fail.
        fs::create_directories(app_db.parent_path() / backup_name / "x");
        std::ofstream(app_db.parent_path() / backup_name / "x" / "f") << "x";
        migrate_all_but_last(app_db, set);
        const auto before = disk_state(app_db);
        const auto refused = app_db::open(app_db);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(),
                  "Larkspin's application database was not updated: no backup of it could be made first, so it was "
                  "left as it was");
        // Without a copy the pending migration must not run, so the old schema stays as it was,
        // byte for byte.
        EXPECT_EQ(disk_state(app_db), before);
    }
}

// A migration row left with success = 0 (a crash elsewhere): every open gives the
// same verdict and nothing recorded or stored is lost.
TEST(DatabaseOpen, AHalfAppliedMigrationGivesTheSameVerdictEveryTimeAndLosesNothing) {
    test::TempDir tmp;
    const fs::path app_db = tmp.path() / "app.db";
    const fs::path data_db = tmp.path() / "data.db";
    const auto& set = migrations::profile_migrations();
    {
        // Creates the application database, which has to exist with its tables before it is
        // attached to the profile below.
        auto app = std::move(*app_db::open(app_db));
        app->close();
    }
    migrate_all_but_last(data_db, set, &app_db);
    {
        auto pool = test::open_pool(data_db);
        // The checksum is the right one and only the success flag is 0, so the schema checks let
        // the row through and the verdict comes from the runner.
        test::record_row(*pool, set.back().version, set.back().checksum, 0);
        // A row of the user's own kind, used below to show that the data survives the refused
        // opens and is in the copy.
        test::exec(*pool, "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('test.marker', 'kept', 'string', 0)");
        pool->close();
    }
    std::optional<std::string> first_verdict;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto opened = profile_db::open(data_db, app_db);
        ASSERT_FALSE(opened);
        // The kind of error matters as well as the text: it has to come from the migration step
        // and not from one of the schema checks.
        ASSERT_NE(opened.error().as<AppError::Migration>(), nullptr) << opened.error().to_string();
        // The first message is kept and the second attempt compared with it, so an open that
        // changed something on its way out would show up.
        if (!first_verdict) first_verdict = opened.error().to_string();
        EXPECT_EQ(opened.error().to_string(), *first_verdict);
    }
    EXPECT_EQ(*first_verdict, "migration error: migration " + std::to_string(set.back().version) +
                                  " is partially applied; the database must be repaired before it can be migrated");
    auto pool = test::open_pool(data_db);
    EXPECT_EQ(test::count(*pool, "SELECT COUNT(*) FROM profile_setting WHERE key = 'test.marker'"), 1);
    // All migrations but the last plus the row with success = 0 make up the size of the set, so
    // the refused runs neither removed nor added a row.
    EXPECT_EQ(test::bookkeeping(*pool).size(), set.size());
    // The copy taken before the refused run holds the same data.
    auto copy = test::open_pool(data_db.string() + ".pre-" + std::to_string(set.back().version) + ".bak");
    EXPECT_EQ(test::count(*copy, "SELECT COUNT(*) FROM profile_setting WHERE key = 'test.marker'"), 1);
}

TEST(DatabaseOpen, TheBackfillOfAnOpenGivesWayToRunningFolderScans) {
    test::TempDir tmp;
    const fs::path app_db = tmp.path() / "app.db";
    const fs::path data_db = tmp.path() / "profiles" / "1" / "data.db";
    auto app = app_db::open(app_db);
    ASSERT_TRUE(app) << app.error().to_string();
    // While this object lives, a folder scan counts as running. The optional allows the test to
    // end it at a chosen moment instead of at the end of the scope.
    std::optional<scan::folder::ScanInFlight> scan(std::in_place);
    {
        // The first open creates the tables. Its own backfill is held back by the same running
        // scan, so the artist added below still has no reading when the file is opened again.
        auto first = profile_db::open(data_db, app_db);
        ASSERT_TRUE(first) << first.error().to_string();
        // A name from before the readings were computed.
        test::exec(**first, "INSERT INTO artist (name, canonical_name) VALUES ('周杰伦', 'zhou')");
        release(std::move(*first));
    }
    auto profile = profile_db::open(data_db, app_db);
    ASSERT_TRUE(profile) << profile.error().to_string();
    // Two of the backfill's pauses for running scans; nothing is written meanwhile.
    std::this_thread::sleep_for(2 * pinyin_backfill::kScanPause);
    // One artist would be done quickly if the backfill were running, so a reading that is still
    // NULL after two pauses means that it waits.
    EXPECT_EQ(test::count(**profile, "SELECT COUNT(*) FROM artist WHERE pinyin IS NULL"), 1);
    // Destroying the object ends the scan, which is the only thing the backfill was waiting for.
    scan.reset();
    // The backfill works on another thread and notices the end of the scan only after its pause,
    // so the result is polled for. The reading holds the full syllables followed by their
    // initials.
    EXPECT_TRUE(test::wait_until(
        [&] { return test::count(**profile, "SELECT COUNT(*) FROM artist WHERE pinyin = 'zhoujielun zjl'") == 1; }));
    release(std::move(*profile));
    (*app)->close();
}

TEST(DatabaseOpen, FolderAndAttachFailuresAreReported) {
    test::TempDir tmp;
    // A regular file stands where the parent folder would have to be, so creating the folder fails
    // before SQLite is involved, and the error is of the Io kind.
    std::ofstream(tmp.path() / "file") << "x";
    const auto io = app_db::open(tmp.path() / "file" / "app.db");
    ASSERT_FALSE(io);
    EXPECT_NE(io.error().as<AppError::Io>(), nullptr);

    // A folder cannot be opened as an SQLite database. The profile's own path is usable, so the
    // failure must come from attaching and is reported as a Database error.
    fs::create_directories(tmp.path() / "dir-not-db");
    const auto attach = profile_db::open(tmp.path() / "p" / "data.db", tmp.path() / "dir-not-db");
    ASSERT_FALSE(attach);
    EXPECT_NE(attach.error().as<AppError::Database>(), nullptr) << attach.error().to_string();
}

}  // namespace
}  // namespace larkspin

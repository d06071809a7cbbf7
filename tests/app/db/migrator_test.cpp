/*
 * Covers the migration runner and the code that builds the sets it is given. The runner cases
 * share one pattern: migrate a temporary database, alter the set or the bookkeeping rows, run
 * again, then compare rows and tables to see what was applied. The set cases follow a migration
 * from file name and bytes to version, description and checksum, and finally compare the compiled
 * sets with the source folders. Checksums depend on exact bytes, which is why files are written
 * and compared without any line-ending conversion.
 */
#include "app/db/migrator.hpp"

#include <gtest/gtest.h>

#include "app/db/migration_source.hpp"
#include "db_fixture.hpp"
#include "support/dirs.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using test::bookkeeping;
using test::count;
using test::fake_set;

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (auto b : bytes) {
        // The high half of the byte goes first, so 0xcb gives "c" and then "b".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

TEST(Migrator, AFreshDatabaseRecordsEveryMigrationAndASecondRunChangesNothing) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    const auto set = fake_set();
    ASSERT_TRUE(migrator::run(*pool, set));

    const auto rows = bookkeeping(*pool);
    // This has to be a fatal check, because the loop below indexes the rows by the size of the
    // set.
    ASSERT_EQ(rows.size(), set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(rows[i].version, set[i].version);
        EXPECT_EQ(rows[i].description, set[i].description);
        EXPECT_EQ(rows[i].success, 1);
        EXPECT_EQ(rows[i].checksum, std::vector<std::uint8_t>(set[i].checksum.begin(), set[i].checksum.end()));
        EXPECT_GE(rows[i].execution_time, 0);
        EXPECT_FALSE(rows[i].installed_on.empty());
    }
    // The helper returns the number the query yields, so this reads the value 7 that the fake set
    // inserts and proves that the SQL ran, not just that it was recorded.
    EXPECT_EQ(count(*pool, "SELECT x FROM a"), 7);

    ASSERT_TRUE(migrator::run(*pool, set));
    // Whole rows are compared, installation time and duration included, so even rewriting a row
    // with the same version would show.
    EXPECT_EQ(bookkeeping(*pool), rows);
    EXPECT_EQ(count(*pool, "SELECT COUNT(*) FROM a"), 1);  // not re-run
}

TEST(Migrator, ADatabaseWithTheFirstMigrationsReceivesOnlyTheOthers) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    const auto set = fake_set();
    // Stands for a database from an older build that shipped only the first migration.
    ASSERT_TRUE(migrator::run(*pool, test::first(set, 1)));
    const auto before = bookkeeping(*pool);
    ASSERT_TRUE(migrator::run(*pool, set));
    const auto after = bookkeeping(*pool);
    ASSERT_EQ(after.size(), 3u);
    // The row of the migration already applied must be untouched, down to its recorded time.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(count(*pool, "SELECT x FROM a"), 7);
}

TEST(Migrator, AFailingMigrationIsRolledBackAndTheOnesBeforeItStay) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    auto set = fake_set();
    // The first statement is valid and the second fails, so table c exists for a moment inside the
    // migration. Only a rollback of the whole script can remove it again.
    set.push_back(migrations::make_migration(20260104000000, "broken", "CREATE TABLE c (z);\nINSERT INTO nowhere VALUES (1);\n"));
    const auto ran = migrator::run(*pool, set);
    ASSERT_FALSE(ran);
    // Turning the runner's error into an AppError adds the "migration error: " prefix; the cases
    // that read the message field directly do not see it.
    EXPECT_EQ(AppError(ran.error()).to_string(),
              "migration error: while executing migration 20260104000000: no such table: nowhere");
    // Three rows are the fake migrations that succeeded; the failing fourth leaves no row, so a
    // later run would try it again.
    EXPECT_EQ(bookkeeping(*pool).size(), 3u);
    EXPECT_EQ(count(*pool, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'c'"), 0);
}

// A crash between BEGIN and the bookkeeping row leaves nothing (the transaction
// dies with the process); a row with success = 0 can only come from elsewhere, and
// the runner refuses it the same way every time without touching the data.
TEST(Migrator, APartiallyAppliedRowStopsTheRunTheSameWayEveryTime) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    const auto set = fake_set();
    ASSERT_TRUE(migrator::run(*pool, test::first(set, 1)));
    // The third migration is marked before the second, yet the message must name the second: the
    // lowest version decides, not the order of recording.
    test::record_row(*pool, set[2].version, set[2].checksum, 0);
    test::record_row(*pool, set[1].version, set[1].checksum, 0);
    const auto before = bookkeeping(*pool);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto ran = migrator::run(*pool, set);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().message,
                  "migration 20260102000000 is partially applied; the database must be repaired before it can be "
                  "migrated");
        EXPECT_EQ(bookkeeping(*pool), before);
        // Table b belongs to the second migration, which never ran here. Its absence shows that
        // the runner did not try to finish the marked migration.
        EXPECT_EQ(count(*pool, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'"), 0);
    }
}

TEST(Migrator, RefusesAnUnknownRecordedVersionAndAChangedChecksum) {
    test::TempDir tmp;
    auto set = fake_set();
    {
        auto pool = test::open_pool(tmp.path() / "unknown.db");
        ASSERT_TRUE(migrator::run(*pool, set));
        // The checksum is a real one from the set, so the refusal can only be due to the version.
        test::record_row(*pool, 20991231000000, set[0].checksum);
        const auto ran = migrator::run(*pool, set);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().message,
                  "migration 20991231000000 was previously applied but is missing in the resolved migrations");
    }
    {
        auto pool = test::open_pool(tmp.path() / "changed.db");
        ASSERT_TRUE(migrator::run(*pool, test::first(set, 2)));
        auto other = set;
        // Version and description stay the same and only the SQL differs, which leaves the
        // checksum as the one sign of the change.
        other[1] = migrations::make_migration(other[1].version, other[1].description, "CREATE TABLE b (y BLOB);\n");
        const auto ran = migrator::run(*pool, other);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().message, "migration 20260102000000 was previously applied but has been modified");
        EXPECT_EQ(bookkeeping(*pool).size(), 2u);  // the third was not applied either
    }
}

TEST(MigrationSet, ChecksumIsTheSha384OfTheExactBytes) {
    // This is the published SHA-384 test value for "abc", so the hash is checked against something
    // outside this code.
    EXPECT_EQ(hex(migrations::sha384("abc")),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
    const auto lf = migrations::make_migration(1, "x", "SELECT 1;\n");
    const auto crlf = migrations::make_migration(1, "x", "SELECT 1;\r\n");
    EXPECT_NE(lf.checksum, crlf.checksum);
}

TEST(MigrationSet, FileNamesGiveVersionAndDescription) {
    using migrations::parse_file_name;
    // The expected form is fourteen digits, an underscore, a description and ".sql", with
    // underscores in the description turned into spaces.
    EXPECT_EQ(parse_file_name("20260413000000_metadata_caches.sql"),
              std::make_pair(std::int64_t{20260413000000}, std::string("metadata caches")));
    EXPECT_EQ(parse_file_name("20260411120000_initial.sql"),
              std::make_pair(std::int64_t{20260411120000}, std::string("initial")));
    // The first name has only thirteen digits. The others break one part each: the separator, an
    // empty description, the extension, a leading letter, and no description at all.
    for (const char* bad : {"2026041300000_short.sql", "20260413000000-dash.sql", "20260413000000_.sql",
                            "20260413000000_x.txt", "x20260413000000_y.sql", "20260413000000.sql"}) {
        EXPECT_EQ(parse_file_name(bad), std::nullopt) << bad;
    }
}

TEST(MigrationSet, AFolderIsReadByteForByteInVersionOrder) {
    test::TempDir tmp;
    // The later version is written first, so the order of creation does not help the sorting.
    // Binary mode keeps "\r\n" and "\n" as written on platforms that translate line ends.
    std::ofstream(tmp.path() / "20260102000000_two_words.sql", std::ios::binary) << "B;\r\n";
    std::ofstream(tmp.path() / "20260101000000_one.sql", std::ios::binary) << "A;\n";
    std::ofstream(tmp.path() / "README.md") << "not a migration";
    auto set = migrations::load_folder(tmp.path());
    ASSERT_TRUE(set) << set.error();
    ASSERT_EQ(set->size(), 2u);
    EXPECT_EQ((*set)[0].version, 20260101000000);
    EXPECT_EQ((*set)[1].description, "two words");
    EXPECT_EQ((*set)[1].sql, "B;\r\n");
    EXPECT_EQ((*set)[1].checksum, migrations::sha384("B;\r\n"));

    // An SQL file with an unusable name fails the whole load, unlike the README, which is passed
    // over. Skipping it would silently lose a migration.
    std::ofstream(tmp.path() / "bad_name.sql") << "x";
    EXPECT_FALSE(migrations::load_folder(tmp.path()));
    // Removing the badly named file leaves the duplicate version as the only possible cause of the
    // next failure.
    std::filesystem::remove(tmp.path() / "bad_name.sql");
    std::ofstream(tmp.path() / "20260101000000_again.sql") << "x";
    EXPECT_FALSE(migrations::load_folder(tmp.path()));
}

// What the build compiled in is exactly the folders' content.
TEST(MigrationSet, TheShippedSetsAreTheSourceFolders) {
    const std::filesystem::path root = test::source_dir() / "src/app/db/migrations";
    const std::pair<const migrations::MigrationSet*, const char*> sets[] = {
        {&migrations::app_migrations(), "app"}, {&migrations::profile_migrations(), "profile"}};
    for (const auto& [shipped, folder] : sets) {
        auto from_files = migrations::load_folder(root / folder);
        ASSERT_TRUE(from_files) << from_files.error();
        ASSERT_EQ(shipped->size(), from_files->size()) << folder;
        for (std::size_t i = 0; i < shipped->size(); ++i) {
            EXPECT_EQ((*shipped)[i].version, (*from_files)[i].version);
            EXPECT_EQ((*shipped)[i].description, (*from_files)[i].description);
            EXPECT_EQ((*shipped)[i].sql, (*from_files)[i].sql);
            // The hash is computed afresh from the compiled SQL, so a stored checksum that no
            // longer fits its text is caught here.
            EXPECT_EQ((*shipped)[i].checksum, migrations::sha384((*shipped)[i].sql));
        }
    }
    // The sizes and end versions are fixed numbers on purpose: whoever adds a migration has to
    // update them, and a file lost from both the folder and the build still fails.
    ASSERT_EQ(migrations::app_migrations().size(), 16u);
    ASSERT_EQ(migrations::profile_migrations().size(), 83u);
    EXPECT_EQ(migrations::app_migrations().front().version, 20260411120000);
    EXPECT_EQ(migrations::app_migrations().back().version, 20260921120000);
    EXPECT_EQ(migrations::profile_migrations().back().version, 20270102100000);
    EXPECT_EQ(migrations::profile_migrations().back().description, "sums by row share");
}

}  // namespace
}  // namespace larkspin

/*
 * Runs the two schema checks directly on temporary SQLite files and inspects the typed errors they
 * return. Where a case needs history, it migrates the file with the runner and then replaces or
 * adds bookkeeping rows to imitate a database written by another build. The checks divide the
 * work: one refuses recorded versions that the set lacks, the other compares the checksums of
 * versions it has, so a database can fail one and pass the other.
 */
#include "app/db/schema_guard.hpp"

#include <gtest/gtest.h>

#include "app/db/migrator.hpp"
#include "db_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using schema_guard::check_applied_checksums;
using schema_guard::check_newer_migration;

// Puts a CR before every LF, so "A;\n" becomes "A;\r\n". The input must use bare LFs, because an
// existing CRLF would come out as CR CR LF.
std::string crlf(std::string_view lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(SchemaGuard, ADatabaseWithoutBookkeepingPasses) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    // No migration has run on this new file, so there is no bookkeeping table to read, and both
    // checks must take that as nothing to refuse.
    EXPECT_TRUE(check_newer_migration(*pool, test::fake_set(), SchemaScope::App));
    EXPECT_TRUE(check_applied_checksums(*pool, test::fake_set(), SchemaScope::App));
}

TEST(SchemaGuard, TheHighestUnknownVersionIsRefusedWithItsInstallationTime) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    const auto set = test::fake_set();
    ASSERT_TRUE(migrator::run(*pool, set));
    // Not shipped, even with success = 0 and a checksum that matches nothing.
    test::record_row(*pool, 20990101000000, std::vector<std::uint8_t>(3, 1), 0, "2099-01-01 10:00:00");
    // With two unknown versions recorded, the error has to name the higher one and carry the
    // installation time of that same row.
    test::record_row(*pool, 20990202000000, std::vector<std::uint8_t>(3, 1), 0, "2099-02-02 10:00:00");

    // The scope changes only the wording of the message; version and time are expected to be the
    // same for both.
    for (const auto scope : {SchemaScope::App, SchemaScope::Profile}) {
        const auto refused = check_newer_migration(*pool, set, scope);
        ASSERT_FALSE(refused);
        const auto* e = refused.error().as<AppError::SchemaFromTheFuture>();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->version, 20990202000000);
        EXPECT_EQ(e->installed_on, "2099-02-02 10:00:00");
        EXPECT_EQ(refused.error().to_string(),
                  std::string(scope == SchemaScope::App ? "Larkspin's application database" : "This profile's library") +
                      " was written by a newer version of Larkspin (database schema 20990202000000)");
    }
    // The checksum check leaves unknown versions to the newer-migration check.
    EXPECT_TRUE(check_applied_checksums(*pool, set, SchemaScope::App));
}

TEST(SchemaGuard, ChecksumsDifferingOnlyByLineEndingsPassOthersAreRefusedLowestFirst) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    const auto set = test::fake_set();
    ASSERT_TRUE(migrator::run(*pool, set));

    test::record_row(*pool, set[0].version, migrations::sha384(crlf(set[0].sql)));
    EXPECT_TRUE(check_applied_checksums(*pool, set, SchemaScope::Profile));

    // The later migration is spoiled before the earlier one, so the expected set[1] cannot come
    // from the order of recording.
    test::record_row(*pool, set[2].version, migrations::sha384("INSERT INTO a (x) VALUES (8);\n"));
    test::record_row(*pool, set[1].version, std::vector<std::uint8_t>(32, 0));  // wrong length
    const auto refused = check_applied_checksums(*pool, set, SchemaScope::Profile);
    ASSERT_FALSE(refused);
    const auto* e = refused.error().as<AppError::SchemaWrittenElsewhere>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->version, set[1].version);
    EXPECT_EQ(refused.error().to_string(),
              "This profile's library was written by a different build of Larkspin (migration 20260102000000 does not "
              "match)");
    // Both spoiled rows still carry versions that the set knows, so this check has nothing to
    // refuse.
    EXPECT_TRUE(check_newer_migration(*pool, set, SchemaScope::Profile));
}

TEST(SchemaGuard, AFailedQueryIsADatabaseError) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    // The table has the bookkeeping name but lacks the columns the checks read. That must surface
    // as an error and not pass like a missing table.
    test::exec(*pool, "CREATE TABLE _sqlx_migrations (v INTEGER)");
    const auto newer = check_newer_migration(*pool, test::fake_set(), SchemaScope::App);
    ASSERT_FALSE(newer);
    EXPECT_NE(newer.error().as<AppError::Database>(), nullptr);
    const auto sums = check_applied_checksums(*pool, test::fake_set(), SchemaScope::App);
    ASSERT_FALSE(sums);
    EXPECT_NE(sums.error().as<AppError::Database>(), nullptr);
}

}  // namespace
}  // namespace larkspin

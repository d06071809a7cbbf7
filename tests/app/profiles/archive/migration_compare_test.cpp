// The verdict on an archive's applied migrations against a build's own: the
// first row that does not fit decides, line-ending variants are repairs.
#include <gtest/gtest.h>

#include "app/profiles/archive/migration_compare.hpp"
#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::profiles::archive {
namespace {

// Feeds compare_applied and applied_migrations small hand-made histories and checks the verdict or
// the error that comes back. The first test works in memory on rows built from known checksums;
// the second writes each history to a SQLite file and reads it back. The comparison relies on
// values of the right type, which the second test shows the read to enforce.
std::vector<std::uint8_t> bytes_of(const migrations::Checksum& sum) { return {sum.begin(), sum.end()}; }

TEST(CompareApplied, TheFirstRowThatDoesNotFitDecides) {
    const migrations::MigrationSet known = {migrations::make_migration(1, "first", "CREATE TABLE a (x);\nSELECT 1;\n"),
                                            migrations::make_migration(2, "second", "CREATE TABLE b (y);\n")};
    // The SQL of migration 1 with each line feed turned into CRLF, so its checksum differs from
    // the known one by line endings alone.
    const auto crlf = bytes_of(migrations::sha384("CREATE TABLE a (x);\r\nSELECT 1;\r\n"));
    // As long as a SHA-384 checksum, 48 bytes, so the rows using it differ in content and not in
    // length.
    const std::vector<std::uint8_t> other(48, 7);
    struct Case {
        const char* what;
        migrations::MigrationSet set;
        std::vector<AppliedMigration> rows;
        MigrationDrift want;
    };
    // The crlf case yields a repair that pairs version 1 with the known checksum to be stored. In
    // the case with rows 3 and 2, row 3 is unknown and comes first, so the verdict is
    // NotInBuild{3} although row 2 was changed too.
    const std::vector<Case> cases = {
        {"no rows", known, {}, InStep{}},
        {"equal", known, {{1, bytes_of(known[0].checksum)}, {2, bytes_of(known[1].checksum)}}, InStep{}},
        {"crlf", known, {{1, crlf}, {2, bytes_of(known[1].checksum)}}, InStep{{{1, known[0].checksum}}}},
        {"unknown first, even before a changed row", known, {{3, other}, {2, other}}, NotInBuild{3}},
        {"changed sql", known, {{1, bytes_of(known[0].checksum)}, {2, other}}, ChangedSql{2, "second"}},
        {"a row against no known migration", {}, {{1, other}}, NotInBuild{1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MigrationDrift got = compare_applied(c.set, c.rows);
        // Must stop the test on a mismatch, because std::get below throws when the expected value
        // holds another alternative.
        ASSERT_EQ(got.index(), c.want.index());
        if (const auto* in = std::get_if<InStep>(&got)) { EXPECT_EQ(in->repairs, std::get<InStep>(c.want).repairs); }
        if (const auto* newer = std::get_if<NotInBuild>(&got)) { EXPECT_EQ(newer->version, std::get<NotInBuild>(c.want).version); }
        if (const auto* diff = std::get_if<ChangedSql>(&got)) {
            EXPECT_EQ(diff->version, std::get<ChangedSql>(c.want).version);
            EXPECT_EQ(diff->description, "second");
        }
    }
}

// The history is read by column name: a version or checksum stored as another
// type fails the read rather than being coerced into a version 0 or a text checksum.
TEST(AppliedMigrations, AreReadByNameAndAMistypedValueFailsTheRead) {
    const std::string history = "CREATE TABLE _sqlx_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,"
                                " installed_on TIMESTAMP, success BOOLEAN NOT NULL, checksum BLOB NOT NULL,"
                                " execution_time BIGINT NOT NULL);";
    struct Case {
        const char* what;
        const char* rows;
        const char* failing_column;  // none: the read succeeds
    };
    // SQLite keeps a text that cannot become a number as text even in a BIGINT column, and a BLOB
    // column converts nothing. 'one' and 'sum' are therefore stored as text and reach the reader
    // mistyped.
    const Case cases[] = {
        {"well typed", "INSERT INTO _sqlx_migrations VALUES (1, 'a', NULL, 1, x'0102', 0)", nullptr},
        {"a text version", "INSERT INTO _sqlx_migrations VALUES ('one', 'a', NULL, 1, x'0102', 0)", "version"},
        {"a text checksum", "INSERT INTO _sqlx_migrations VALUES (1, 'a', NULL, 1, 'sum', 0)", "checksum"},
    };
    test::TempDir tmp;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new file for each case, h0.db, h1.db and so on, since the history table can be created
        // just once in a database.
        auto conn = db::SqliteConnection::open(tmp.path() / ("h" + std::to_string(n++) + ".db"));
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec(history + c.rows));
        auto rows = applied_migrations(**conn);
        if (c.failing_column == nullptr) {
            ASSERT_TRUE(rows) << rows.error().message;
            ASSERT_EQ(rows->size(), 1U);
            EXPECT_EQ((*rows)[0].version, 1);
            EXPECT_EQ((*rows)[0].checksum, (std::vector<std::uint8_t>{1, 2}));
        } else {
            ASSERT_FALSE(rows);
            // The message must name the offending column, which shows that the read failed on that
            // value and not for some other reason.
            EXPECT_NE(rows.error().message.find(c.failing_column), std::string::npos) << rows.error().message;
        }
    }
}

}  // namespace
}  // namespace larkspin::profiles::archive

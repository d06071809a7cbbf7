/*
 * Checks the repair of stored migration checksums that differ from the current ones only by line
 * endings. The comparison function is tried alone first, then the repair is run on temporary
 * databases whose bookkeeping rows were altered after a normal migration. The last case shows the
 * required order: the runner compares exactly, so the repair has to come before it.
 */
#include "app/db/migration_heal.hpp"

#include <gtest/gtest.h>

#include "app/db/migrator.hpp"
#include "db_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using migration_heal::matches_line_ending_variant;
using migrations::sha384;

TEST(MigrationHeal, OnlyTheWholeLfAndCrlfFormsMatch) {
    struct Case {
        std::string sql;
        std::string hashed;
        bool match;
    };
    const Case cases[] = {
        {"A;\nB;\n", "A;\r\nB;\r\n", true},          // stored from CRLF files
        {"A;\r\nB;\r\n", "A;\nB;\n", true},          // stored from LF files
        {"A;\nB;\n", "A;\nB;\n", true},              // identical
        {"A;\nB;\r\n", "A;\r\nB;\n", false},          // mixed: never reconstructed
        {"A;\rB;\n", "A;\rB;\r\n", true},            // a lone CR stays in both forms
        {"A;\rB;\n", "A;B;\n", false},
        {"A;\nB;\n", "A;\nC;\n", false},
    };
    for (const auto& c : cases) {
        // The stored digest comes from one text and the SQL passed in is another, so a match means
        // that a whole-text conversion of the SQL gives the hashed bytes.
        const auto sum = sha384(c.hashed);
        EXPECT_EQ(matches_line_ending_variant(c.sql, sum), c.match) << c.sql;
    }
    const auto sum = sha384("A;\n");
    // The first 32 bytes of the correct 48-byte digest must not match: a right prefix is not
    // enough.
    EXPECT_FALSE(matches_line_ending_variant("A;\n", std::span(sum).first(32)));
    EXPECT_FALSE(matches_line_ending_variant("A;\n", {}));
}

TEST(MigrationHeal, RewritesLineEndingDriftOnceAndLeavesEverythingElse) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    const auto set = test::fake_set();

    auto none = migration_heal::heal(*pool, set);  // no bookkeeping table
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u);

    ASSERT_TRUE(migrator::run(*pool, set));
    auto clean = migration_heal::heal(*pool, set);
    ASSERT_TRUE(clean);
    EXPECT_EQ(*clean, 0u);

    const auto crlf = sha384("CREATE TABLE a (x INTEGER);\r\n");
    // At 32 bytes this cannot be a SHA-384 digest, so no form of the SQL can explain it and the
    // row must stay as it is.
    const std::vector<std::uint8_t> short_sum(32, 9);
    test::record_row(*pool, set[0].version, crlf);
    test::record_row(*pool, set[1].version, short_sum);
    test::record_row(*pool, 20990101000000, sha384("unknown"));

    auto healed = migration_heal::heal(*pool, set);
    ASSERT_TRUE(healed);
    EXPECT_EQ(*healed, 1u);
    // Rows come back in version order: the three known migrations take indexes 0 to 2 and the 2099
    // row is at index 3.
    const auto rows = test::bookkeeping(*pool);
    EXPECT_EQ(rows[0].checksum, std::vector<std::uint8_t>(set[0].checksum.begin(), set[0].checksum.end()));
    EXPECT_EQ(rows[1].checksum, short_sum);
    const auto unknown = sha384("unknown");
    EXPECT_EQ(rows[3].checksum, std::vector<std::uint8_t>(unknown.begin(), unknown.end()));

    // The repaired row now holds the exact checksum, so a second pass finds nothing to count.
    auto again = migration_heal::heal(*pool, set);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
}

TEST(MigrationHeal, AHealedDatabaseMigratesWithTheExactComparison) {
    test::TempDir tmp;
    auto pool = test::open_pool(tmp.path() / "x.db");
    const auto set = test::fake_set();
    ASSERT_TRUE(migrator::run(*pool, test::first(set, 2)));
    test::record_row(*pool, set[1].version, sha384("CREATE TABLE b (y TEXT);\r\n"));
    // The runner makes no allowance for line endings and refuses the CRLF checksum of the second
    // migration.
    ASSERT_FALSE(migrator::run(*pool, set));
    ASSERT_TRUE(migration_heal::heal(*pool, set));
    ASSERT_TRUE(migrator::run(*pool, set));
    EXPECT_EQ(test::bookkeeping(*pool).size(), 3u);
}

}  // namespace
}  // namespace larkspin

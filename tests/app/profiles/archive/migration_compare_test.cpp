// The verdict on an archive's applied migrations against a build's own: the
// first row that does not fit decides, line-ending variants are repairs.
#include <gtest/gtest.h>

#include "app/profiles/archive/migration_compare.hpp"

namespace larkspin::profiles::archive {
namespace {

std::vector<std::uint8_t> bytes_of(const migrations::Checksum& sum) { return {sum.begin(), sum.end()}; }

TEST(CompareApplied, TheFirstRowThatDoesNotFitDecides) {
    const migrations::MigrationSet known = {migrations::make_migration(1, "first", "CREATE TABLE a (x);\nSELECT 1;\n"),
                                            migrations::make_migration(2, "second", "CREATE TABLE b (y);\n")};
    const auto crlf = bytes_of(migrations::sha384("CREATE TABLE a (x);\r\nSELECT 1;\r\n"));
    const std::vector<std::uint8_t> other(48, 7);
    struct Case {
        const char* what;
        migrations::MigrationSet set;
        std::vector<AppliedMigration> rows;
        MigrationDrift want;
    };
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
        ASSERT_EQ(got.index(), c.want.index());
        if (const auto* in = std::get_if<InStep>(&got)) { EXPECT_EQ(in->repairs, std::get<InStep>(c.want).repairs); }
        if (const auto* newer = std::get_if<NotInBuild>(&got)) { EXPECT_EQ(newer->version, std::get<NotInBuild>(c.want).version); }
        if (const auto* diff = std::get_if<ChangedSql>(&got)) {
            EXPECT_EQ(diff->version, std::get<ChangedSql>(c.want).version);
            EXPECT_EQ(diff->description, "second");
        }
    }
}

}  // namespace
}  // namespace larkspin::profiles::archive

#pragma once
// Judging the applied migrations recorded in an archive's database against this
// build's: the preview reports the verdict, the import refuses on it or repairs
// the checksums that differ only by line endings.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/db/migration.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::profiles::archive {

// One row of the archive's migration history.
struct AppliedMigration {
    std::int64_t version = 0;
    std::vector<std::uint8_t> checksum;
};
constexpr auto describe(wire::Tag<AppliedMigration>) {
    return wire::record<AppliedMigration>("AppliedMigration", wire::field("version", &AppliedMigration::version),
                                          wire::field("checksum", &AppliedMigration::checksum));
}

// A version this build does not ship: the archive comes from a newer build.
struct NotInBuild {
    std::int64_t version = 0;
};
// A shipped version applied with other SQL; `description` is this build's.
struct ChangedSql {
    std::int64_t version = 0;
    std::string description;
};
// Every row fits; the versions whose stored checksum needs this build's.
struct InStep {
    std::vector<std::pair<std::int64_t, migrations::Checksum>> repairs;
};
using MigrationDrift = std::variant<InStep, NotInBuild, ChangedSql>;

// Every row of the database's migration history (version, checksum), in the
// order the database gives them; empty without the table. Blocking.
tl::expected<std::vector<AppliedMigration>, DatabaseError> applied_migrations(db::SqliteConnection& conn);

// Rows in the order given; the first that does not fit decides.
MigrationDrift compare_applied(const migrations::MigrationSet& known, const std::vector<AppliedMigration>& rows);

}  // namespace larkspin::profiles::archive

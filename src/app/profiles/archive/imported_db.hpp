#pragma once
// The checks an imported profile database passes before it becomes a profile:
// its applied migrations must be this build's (checksums that differ only by
// line endings are repaired), it is migrated to this build's schema, triggers
// and views this build does not define (or defines otherwise) are replaced by
// this build's own, and what must not travel is stripped. Blocking.
//
// The file came from outside, so every connection to it distrusts its schema,
// and the triggers and views that this build's schema at the database's own
// migration level does not hold are dropped before any statement could fire
// them (the migrations write to its tables).
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/db/migration.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::profiles::archive {

// One trigger or view of a schema, read by column name: a value that is not
// text fails the read rather than being compared as the text of its bytes.
struct SchemaObject {
    std::string type;  // "trigger" or "view"
    std::string name;
    std::string sql;
    bool operator==(const SchemaObject&) const = default;
};

constexpr auto describe(wire::Tag<SchemaObject>) {
    // The statement's third column carries no alias: its name is its text.
    return wire::record<SchemaObject>("SchemaObject", wire::field("type", &SchemaObject::type),
                                      wire::field("name", &SchemaObject::name),
                                      wire::field("COALESCE(sql, '')", &SchemaObject::sql));
}

// The triggers and views of the connection's main schema, in the database's order.
tl::expected<std::vector<SchemaObject>, DatabaseError> schema_objects(db::SqliteConnection& conn);

// The triggers and views that `set` creates, read from a private in-memory
// database it was run on ("migration error: ..." when it fails there).
tl::expected<std::vector<SchemaObject>, AppError> reference_objects(const migrations::MigrationSet& set,
                                                                    const std::filesystem::path& app_db);

// Runs the checks on the unpacked "data.db"; the database is closed again on
// every path. Refusals: "archive contains migration <v> not present in this
// build — ..." and "archive was not imported: its migration <v> (...) ...".
tl::expected<void, AppError> check_imported_database(const std::filesystem::path& db_path,
                                                     const std::filesystem::path& app_db);

}  // namespace larkspin::profiles::archive

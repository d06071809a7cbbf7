#pragma once
// Refuses a database that a newer build (a migration this build does not ship)
// or a different build (an applied migration whose text differs beyond line
// endings) has written, before anything writes to it. Both checks only read.
// Blocking; the opens and the start-up pre-flight call them newer-first.
#include <tl/expected.hpp>

#include "app/db/migration.hpp"
#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::schema_guard {

// AppError::SchemaFromTheFuture naming the highest recorded version the set
// lacks; AppError::Database when a query fails; passes without a bookkeeping table.
tl::expected<void, AppError> check_newer_migration(db::Pool& pool, const migrations::MigrationSet& set,
                                                   SchemaScope scope);

// AppError::SchemaWrittenElsewhere naming the lowest shipped version whose stored
// checksum matches neither the shipped one nor its LF/CRLF variants.
tl::expected<void, AppError> check_applied_checksums(db::Pool& pool, const migrations::MigrationSet& set,
                                                     SchemaScope scope);

}  // namespace larkspin::schema_guard

/*
 * Compares extended result codes, so other constraint failures, such as NOT NULL or a foreign key,
 * give false.
 */
#include "core/db/unique_violation.hpp"

#include <sqlite3.h>

namespace larkspin::db {

bool is_unique_violation(const DatabaseError& error) {
    return error.kind == DatabaseError::Kind::Engine &&
           (error.code == SQLITE_CONSTRAINT_UNIQUE || error.code == SQLITE_CONSTRAINT_PRIMARYKEY);
}

}  // namespace larkspin::db

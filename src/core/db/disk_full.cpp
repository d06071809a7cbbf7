/*
 * Compares only the low byte, SQLite's primary code, so extended codes match too.
 */
#include "core/db/disk_full.hpp"

#include <sqlite3.h>

namespace larkspin::db {

bool is_disk_full(const DatabaseError& error) {
    return error.kind == DatabaseError::Kind::Engine && (error.code & 0xff) == SQLITE_FULL;
}

}  // namespace larkspin::db

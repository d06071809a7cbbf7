/*
 * Restricts a connection in two steps, defensive mode and then schema trust, stopping at the first
 * failure.
 */
#include "core/db/untrusted.hpp"

#include <sqlite3.h>

namespace larkspin::db {

tl::expected<void, DatabaseError> distrust_schema(SqliteConnection& conn) {
    int now_on = 0;
    const int rc = sqlite3_db_config(conn.raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, &now_on);
    // now_on receives the setting in force after the call.
    if (rc != SQLITE_OK || now_on != 1) {
        return tl::unexpected(DatabaseError{"cannot turn on defensive mode", rc, DatabaseError::Kind::Engine});
    }
    return conn.exec("PRAGMA trusted_schema = OFF");
}

}  // namespace larkspin::db

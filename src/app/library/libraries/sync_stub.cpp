/*
 * Leaves both arguments unread, so reporting a change runs no statement.
 */
#include "app/library/libraries/sync_stub.hpp"

namespace larkspin::library::sync_stub {

void record_change(db::SqliteConnection& /*tx*/, const ChangeRecord& /*change*/) noexcept {}

}  // namespace larkspin::library::sync_stub

#pragma once
// Telling a full disk apart from other database failures, for callers that tell
// the user to free space rather than report a fault.
#include "core/base/error.hpp"

namespace larkspin::db {

// True for SQLite's "database or disk is full" (any extended form of it).
bool is_disk_full(const DatabaseError& error);

}  // namespace larkspin::db

#pragma once
// Telling a uniqueness violation apart from every other database failure, for
// callers that try the next candidate value on it.
#include "core/base/error.hpp"

namespace larkspin::db {

// True for SQLite's UNIQUE (and PRIMARY KEY) constraint failures.
bool is_unique_violation(const DatabaseError& error);

}  // namespace larkspin::db

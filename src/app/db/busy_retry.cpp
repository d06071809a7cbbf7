/*
 * Both overloads reduce to the same SQLite busy-or-locked test, so retry_busy can judge either
 * error type a write returns.
 */
#include "app/db/busy_retry.hpp"

namespace larkspin::db_busy {

bool is_busy_error(const DatabaseError& error) { return db::is_busy_or_locked(error); }

bool is_busy_error(const AppError& error) {
    const auto* database = std::get_if<AppError::Database>(&error.value());
    return database != nullptr && db::is_busy_or_locked(database->error);
}

}  // namespace larkspin::db_busy

/*
 * Tells whether an error stands for SQLite's busy or locked state, unwrapping the application's
 * error type where needed.
 */
#include "app/library/tag_workshop/busy_retry.hpp"

#include <variant>

#include "core/db/write_lock.hpp"

namespace larkspin::tag_workshop {

bool is_busy_or_locked(const DatabaseError& error) { return db::is_busy_or_locked(error); }

// The database error may sit directly in the AppError or inside a core error; other kinds answer
// false.
bool is_busy_or_locked(const AppError& error) {
    if (const auto* database = error.as<AppError::Database>()) return db::is_busy_or_locked(database->error);
    if (const auto* core = error.as<AppError::Core>()) {
        const auto* database = std::get_if<CoreError::Database>(&core->error.value());
        return database != nullptr && db::is_busy_or_locked(database->error);
    }
    return false;
}

}  // namespace larkspin::tag_workshop

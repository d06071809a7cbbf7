#include "app/db/write_retry.hpp"

#include <variant>

#include "core/db/write_lock.hpp"

namespace larkspin::write_retry {
namespace {

// The table whose no-op update takes the write lock when the transaction begins.
constexpr std::string_view kLockTable = "musicbrainz_album";

}  // namespace

bool is_busy_or_locked(const DatabaseError& error) { return db::is_busy_or_locked(error); }

bool is_busy_or_locked(const AppError& error) {
    const DatabaseError* database = database_failure(error);
    return database != nullptr && db::is_busy_or_locked(*database);
}

namespace detail {
tl::expected<db::Transaction, DatabaseError> begin_write(db::Pool& pool) {
    return write_lock::begin_write(pool, kLockTable);
}
}  // namespace detail

}  // namespace larkspin::write_retry

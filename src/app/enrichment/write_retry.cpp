#include "app/enrichment/write_retry.hpp"

#include "app/enrichment/engine_flags.hpp"
#include "app/scan/folder.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::enrichment::engine {
namespace {

// The no-op update that takes the write lock when the transaction begins.
constexpr std::string_view kDecisionTable = "musicbrainz_album";

bool told_to_stop() {
    const auto& state = engine_flags();
    return state.user_stop.load() || state.abort.load();
}

}  // namespace

bool is_busy_or_locked(const DatabaseError& error) { return db::is_busy_or_locked(error); }

bool is_busy_or_locked(const AppError& error) {
    const DatabaseError* database = database_failure(error);
    return database != nullptr && db::is_busy_or_locked(*database);
}

void wait_until_clear() {
    while (scan::folder::scans_in_progress() != 0 && !told_to_stop()) clock::sleep_for(kScanHoldPoll);
}

namespace detail {
tl::expected<db::Transaction, DatabaseError> begin_engine_write(db::Pool& pool) {
    return write_lock::begin_write(pool, kDecisionTable);
}
}  // namespace detail

}  // namespace larkspin::enrichment::engine

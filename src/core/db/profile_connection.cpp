#include "core/db/profile_connection.hpp"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

#include "core/db/busy_budget.hpp"
#include "core/db/collation.hpp"
#include "core/db/fts_trigram.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::profile_db {
namespace {

std::atomic<std::uint64_t> COMMIT_COUNTER{0};

constexpr std::array<int, 12> kDelays{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
constexpr std::array<int, 12> kAlreadyWaited{0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};

// Time spent waiting before call `attempt`, saturating instead of overflowing.
int already_waited_ms(int attempt) {
    if (attempt < static_cast<int>(kDelays.size())) return kAlreadyWaited[static_cast<std::size_t>(attempt)];
    const long long waited = 228LL + 100LL * (static_cast<long long>(attempt) - 11);
    return waited > INT_MAX ? INT_MAX : static_cast<int>(waited);
}

}  // namespace

int busy_delay_ms(int attempt) {
    if (attempt < 0) attempt = 0;
    const int budget = static_cast<int>(db::busy_budget().count());
    const int waited = already_waited_ms(attempt);
    if (waited >= budget) return 0;
    const int delay = attempt < static_cast<int>(kDelays.size()) ? kDelays[static_cast<std::size_t>(attempt)] : 100;
    return waited + delay > budget ? budget - waited : delay;
}

int busy_handler(void* /*unused*/, int attempt) {
    const int sleep_ms = busy_delay_ms(attempt);
    if (sleep_ms == 0) return 0;
    lock_waiters::stamp_writer_waiting();
    sqlite3_sleep(sleep_ms);
    return 1;
}

int count_commit(void* /*unused*/) {
    COMMIT_COUNTER.fetch_add(1);
    return 0;
}

std::uint64_t commit_counter() { return COMMIT_COUNTER.load(); }

tl::expected<void, DatabaseError> after_connect(db::SqliteConnection& conn, const std::filesystem::path& app_db) {
    // The path is bound rather than spliced into the statement, so a folder name
    // with a quote needs no escaping at all.
    if (auto attached = conn.execute("ATTACH DATABASE ? AS app", app_db.string()); !attached) return attached;
    lock_waiters::busy_clock_us();  // fixes the clock's base before the first wait
    if (const int rc = sqlite3_busy_handler(conn.raw(), &busy_handler, nullptr); rc != SQLITE_OK)
        return tl::unexpected(DatabaseError{"sqlite3_busy_handler failed with code " + std::to_string(rc), rc});
    sqlite3_commit_hook(conn.raw(), &count_commit, nullptr);
    return {};
}

db::PoolOptions pool_options(std::filesystem::path data_db, std::filesystem::path app_db) {
    db::PoolOptions options;
    options.file = std::move(data_db);
    options.synchronous = "NORMAL";
    options.max_connections = 8;
    // Browse queries revisit the same artist, album and index pages; a page cache
    // that holds them saves a read system call per page (about a third of a page
    // of the library listing). It grows only as far as pages are used.
    options.cache_size_kib = 16 * 1024;
    // A long writer (a scan) lets the log grow to a few hundred megabytes before
    // it folds it; once the log starts again, the next commit cuts its file back
    // to this, many times what everyday writing uses between two folds.
    options.journal_size_limit_bytes = std::int64_t{64} * 1024 * 1024;
    // Every track insert runs the search-index trigger inside a statement
    // journal; on disk that journal would cost a scan of a large library more
    // file writes than the write-ahead log itself. The connections keep a
    // statement's journal in memory up to a bound no scan statement reaches
    // (SqliteConnection::open_raw) without moving the rest of the temporary
    // storage there.
    options.after_connect = [app_db = std::move(app_db)](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        if (auto common = db::prepare_common(conn); !common) return common;
        if (auto collations = collation::register_on(conn.raw()); !collations) return collations;
        return after_connect(conn, app_db);
    };
    return options;
}

}  // namespace larkspin::profile_db

namespace larkspin::db {

tl::expected<void, DatabaseError> prepare_common(SqliteConnection& conn) {
    if (auto off = conn.exec("PRAGMA recursive_triggers = OFF"); !off) return off;
    return register_trigram_tokenizer(conn.raw());
}

}  // namespace larkspin::db

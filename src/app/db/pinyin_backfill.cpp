/*
 * Fills the missing pinyin of tracks, albums and artists in the background. run takes the tables
 * in order and fill_table repeats select_batch and write_batch on each until no row with a NULL
 * pinyin is left. No position is stored: the NULLs themselves mark the remaining work, so an
 * interrupted run is continued by simply running again. Between batches the pass waits for folder
 * scans and looks for a stop, and the first error ends it for all tables.
 */
#include "app/db/pinyin_backfill.hpp"

#include <array>
#include <thread>
#include <utility>

#include "core/base/clock.hpp"
#include "core/canonical/pinyin.hpp"
#include "core/db/transaction.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::pinyin_backfill {

namespace {

constexpr std::string_view kPinyinBackfillLogTarget = "larkspin::db::pinyin_backfill";

using Batch = std::vector<std::pair<std::int64_t, std::string>>;

// Converts the text while selecting, so the later write transaction only binds finished values and
// holds the write lock for less time.
tl::expected<Batch, DatabaseError> select_batch(db::Pool& pool, const Table& table) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<Batch, DatabaseError> {
        auto stmt = conn.cached(table.select_sql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = (*stmt)->bind(1, kBackfillBatch); !r) return tl::unexpected(r.error());
        Batch batch;
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return batch;
            const std::int64_t id = (*stmt)->column_int64(0);
            const auto text = (*stmt)->column_text(1);
            // A row with no text, or whose text gives no pinyin, still gets a string rather than
            // NULL. Left NULL, it would be selected again each time and fill_table could not end.
            std::string value = text ? canonical::pinyin_blob(*text).value_or("") : std::string();
            batch.emplace_back(id, std::move(value));
        }
    });
}

// One attempt at a whole batch in one transaction. An early return skips the commit, and the count
// starts from zero on every attempt, so a retry does not count rows twice.
tl::expected<std::uint64_t, DatabaseError> write_once(db::Pool& pool, std::string_view update_sql, const Batch& batch) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(tx.error());
    std::uint64_t changed = 0;
    {
        auto stmt = (*tx)->cached(update_sql);
        if (!stmt) return tl::unexpected(stmt.error());
        for (const auto& [id, value] : batch) {
            (*stmt)->reset();
            if (auto r = (*stmt)->bind_all(value, id); !r) return tl::unexpected(r.error());
            if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
            // A row that something else filled since the select fails the update's IS NULL test,
            // keeps that value and adds 0 here.
            changed += static_cast<std::uint64_t>((*tx)->changes());
        }
    }
    if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
    return changed;
}

}  // namespace

namespace {

// Each select takes the batch size as its one parameter, and each update takes the value first and
// the id second, the order in which write_once binds them. The selects need neither ORDER BY nor a
// position, because written rows drop out of the IS NULL filter.
constexpr std::array<Table, 3> kTables{{
    {"track", "title", "SELECT id, title FROM track WHERE pinyin IS NULL LIMIT ?",
     "UPDATE track SET pinyin = ? WHERE id = ? AND pinyin IS NULL"},
    {"album", "title", "SELECT id, title FROM album WHERE pinyin IS NULL LIMIT ?",
     "UPDATE album SET pinyin = ? WHERE id = ? AND pinyin IS NULL"},
    {"artist", "name", "SELECT id, name FROM artist WHERE pinyin IS NULL LIMIT ?",
     "UPDATE artist SET pinyin = ? WHERE id = ? AND pinyin IS NULL"},
}};

}  // namespace

std::span<const Table> tables() { return kTables; }

// Retries only busy or locked errors, doubling the pause after each: with a first pause p the
// waits are p, 2p, 4p and so on. The last permitted attempt returns its error without sleeping.
tl::expected<std::uint64_t, DatabaseError> write_batch(db::Pool& pool, std::string_view update_sql, const Batch& batch) {
    auto pause = kFirstRetryPause;
    for (int attempt = 1;; ++attempt) {
        auto written = write_once(pool, update_sql, batch);
        if (written) return written;
        if (attempt >= kWriteAttempts || !db::is_busy_or_locked(written.error())) return written;
        clock::sleep_for(pause);
        pause *= 2;
    }
}

// Ends only on an empty select, not on a batch that changed nothing: if another writer filled all
// its rows first, the count gains 0 and the next select moves on. A stop is noticed between
// batches, so a batch already begun is still written.
tl::expected<std::uint64_t, DatabaseError> fill_table(db::Pool& pool, const Table& table,
                                                      const ScansRunning& scans_running, std::stop_token stop) {
    std::uint64_t count = 0;
    for (;;) {
        wait_while_scans_run(stop, scans_running, kScanPause);
        // The stop comes from the profile closing (a switch or the exit) just before
        // its pool does: the run ends as it would on the closed pool.
        if (stop.stop_requested())
            return tl::unexpected(DatabaseError{"the profile is closing", 0, DatabaseError::Kind::PoolClosed});
        auto batch = select_batch(pool, table);
        if (!batch) return tl::unexpected(batch.error());
        if (batch->empty()) return count;
        auto written = write_batch(pool, table.update_sql, *batch);
        if (!written) return tl::unexpected(written.error());
        count += *written;
    }
}

// An error carries no count, so batches the failing table had already committed are absent from
// the total. A closed pool is expected when a profile closes and is logged at debug level; other
// errors are warnings.
std::uint64_t run(db::Pool& pool, const ScansRunning& scans_running, std::stop_token stop) {
    std::uint64_t total = 0;
    for (const auto& table : tables()) {
        auto filled = fill_table(pool, table, scans_running, stop);
        if (filled) {
            total += *filled;
            continue;
        }
        if (filled.error().kind == DatabaseError::Kind::PoolClosed)
            log::debug(kPinyinBackfillLogTarget, "pinyin backfill stopped: profile closed", {{"table", table.table}});
        else
            log::warn(kPinyinBackfillLogTarget, "pinyin backfill stopped early",
                      {{"err", filled.error().message}, {"table", table.table}});
        break;
    }
    if (total > 0) log::info(kPinyinBackfillLogTarget, "pinyin backfill complete", {{"rows", total}});
    return total;
}

// The task shares ownership of the pool, while run borrows it by reference for the length of the
// pass.
Task spawn(std::shared_ptr<db::Pool> pool, ScansRunning scans_running) {
    return start_profile_pass("pinyin-backfill", std::move(pool), std::move(scans_running),
                              [](db::Pool& on, const ScansRunning& scans, std::stop_token stop) {
                                  run(on, scans, std::move(stop));
                              });
}

}  // namespace larkspin::pinyin_backfill

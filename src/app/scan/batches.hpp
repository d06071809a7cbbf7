#pragma once
// The scan's long write transaction: committed every 200 written files, handed
// over whenever another connection waits for the database, and the rows the scan
// read earlier checked again when another writer may have changed them. The
// user's own writes (queue, play counts, edits) therefore never wait long for a
// scan, and a file another writer changed during the scan keeps that writer's
// version.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <tl/expected.hpp>

#include "core/db/scan_page_cache.hpp"
#include "core/base/error.hpp"
#include "core/db/transaction.hpp"
#include "core/scanner/upserts/upsert_cache.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan {

class BackgroundLogFolding;

inline constexpr std::uint32_t kFilesPerBatch = 200;
// The log a scan's connection lets grow before a commit folds it into the main
// file: about 200 MiB of 4 KiB pages, the batches of some ten thousand files.
// With the usual thousand pages, a first scan folded the log every few batches
// and spent a quarter of its writer's time copying the same index pages again;
// with ten thousand, a scan of 50,000 files still spent a tenth of its writer's
// time in its own folds (their syncs, and the frames the folding thread had not
// copied yet). Regrowing the log's file after each fold cost as much again, so
// the scan's connection keeps the file at its size, which a later writer cuts
// back to the pool's journal size limit once the log starts again.
inline constexpr std::int64_t kScanCheckpointPages = 50'000;
inline constexpr std::size_t kRevalidateChunk = 900;

// A track row as the scan read it before extracting its file.
struct StoredRow {
    std::string file_hash;
    std::int64_t id = 0;
    std::int64_t file_modified = 0;
    std::int64_t added_at = 0;
    std::optional<std::int64_t> album_id;
};

// Owned by the scan task; used from that one task only.
class WriteBatches {
public:
    explicit WriteBatches(db::Pool& pool);
    // A transaction still open (the scan failed) rolls back; its connection goes
    // back to the pool with its usual checkpoint interval.
    ~WriteBatches();
    WriteBatches(const WriteBatches&) = delete;
    WriteBatches& operator=(const WriteBatches&) = delete;

    // Opens the first transaction, taking the write lock at once.
    tl::expected<void, DatabaseError> begin_batch();

    // The open transaction's connection; begin_batch() must have succeeded.
    db::SqliteConnection& connection() { return **transaction_; }
    scanner::upserts::UpsertCache& caches() { return caches_; }

    // Counts one written file; at 200 commits and begins again, checking the
    // pending rows when another connection committed in between.
    tl::expected<void, DatabaseError> after_file_written();

    // Whether a connection found the database busy since this transaction began.
    bool writer_waiting() const;

    // Commits early, pauses for the waiting writers (25 ms to about 2 s), begins
    // again and checks the pending rows.
    tl::expected<void, DatabaseError> step_aside();

    // The final commit once every result is in.
    tl::expected<void, DatabaseError> finish_batches();

    // Drops every pending row whose track another writer deleted or whose stored
    // hash changed, and remembers its path in changed_elsewhere().
    tl::expected<void, DatabaseError> revalidate_pending_rows();

    // Whether another connection may have written since the last call: true after
    // the first begin_batch() and after every transaction that began once another
    // connection had committed. The scan then checks what it cannot revalidate
    // row by row, such as its folder still being in the library.
    bool take_others_wrote() { return std::exchange(others_wrote_, false); }

    std::unordered_map<std::string, StoredRow>& pending_rows() { return pending_rows_; }
    const std::unordered_set<std::string>& changed_elsewhere() const { return changed_elsewhere_; }
    std::uint32_t stepped_aside() const { return stepped_aside_; }
    // Microseconds spent committing when stepping aside.
    std::uint64_t step_aside_commit_us() const { return step_aside_commit_us_; }

private:
    tl::expected<void, DatabaseError> commit_current();
    // Widens the open transaction's checkpoint interval and lets the log's file
    // keep its size, remembering the usual settings.
    void widen_log_settings();
    // Gives the connection its usual settings back before it returns to the pool.
    void restore_log_settings();
    void forget_names();

    db::Pool& pool_;
    std::optional<db::Transaction> transaction_;
    scanner::upserts::UpsertCache caches_;
    std::unordered_map<std::string, StoredRow> pending_rows_;
    std::unordered_set<std::string> changed_elsewhere_;
    std::uint64_t started_at_us_ = 0;
    std::uint32_t writes_ = 0;
    bool others_wrote_ = false;
    bool begun_once_ = false;
    std::uint32_t stepped_aside_ = 0;
    std::uint64_t step_aside_commit_us_ = 0;
    // The connection's own settings of its log, kept while widened.
    struct UsualLog {
        std::int64_t checkpoint_pages = 0;
        std::int64_t journal_size_limit = -1;
    };
    std::optional<UsualLog> usual_log_;
    // The open transaction's connection keeps the scan's page cache; reset
    // before the transaction, so the bound is back before the pool has it.
    std::optional<db::ScanPageCache> page_cache_;
    // Started with the first widened transaction; joined before the final fold.
    std::unique_ptr<BackgroundLogFolding> folding_;
};

}  // namespace larkspin::scan

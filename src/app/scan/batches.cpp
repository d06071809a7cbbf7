#include "app/scan/batches.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scan/log_folding.hpp"
#include "core/db/checkpoint_interval.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/write_lock.hpp"
#include "core/db/placeholders.hpp"

namespace larkspin::scan {
namespace {

// While this row exists, the tracks the transaction inserts are indexed and
// counted by one set-based catch-up, which deleting the row runs; it is deleted
// before every commit, so no other connection ever sees it.
constexpr std::string_view kDeferIndexing = "INSERT INTO index_deferral (id) VALUES (1)";
constexpr std::string_view kCatchUpIndexing = "DELETE FROM index_deferral";

// A stored hash of a pending row, read by column name: a value of another type
// ends the scan with the database error instead of passing for a hash.
struct StoredHashRow {
    std::int64_t id = 0;
    std::optional<std::string> file_hash;
};
constexpr auto describe(wire::Tag<StoredHashRow>) {
    return wire::record<StoredHashRow>("StoredHashRow", wire::field("id", &StoredHashRow::id),
                                       wire::field("file_hash", &StoredHashRow::file_hash));
}

// Through the connection's statement cache: the catch-up's trigger is long, and
// compiling it again at every commit was a few percent of a first scan's writer.
tl::expected<void, DatabaseError> run_cached(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.cached(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

}  // namespace

tl::expected<void, DatabaseError> WriteBatches::begin_batch() {
    auto tx = lock_waiters::begin_write(pool_);
    if (!tx) return tl::unexpected(tx.error());
    if (auto deferred = run_cached(**tx, kDeferIndexing); !deferred) return tl::unexpected(deferred.error());
    transaction_.emplace(std::move(*tx));
    widen_log_settings();
    page_cache_.emplace(**transaction_);
    started_at_us_ = lock_waiters::busy_clock_us();
    writes_ = 0;
    if (!begun_once_) others_wrote_ = true;
    begun_once_ = true;
    return {};
}

// The page cache bound goes back as `page_cache_` ends, before `transaction_`.
WriteBatches::~WriteBatches() {
    if (transaction_) restore_log_settings();
}

WriteBatches::WriteBatches(db::Pool& pool) : pool_(pool) {}

// A connection whose settings cannot be read or widened still writes; it only
// folds the log as often as any other.
void WriteBatches::widen_log_settings() {
    auto& conn = **transaction_;
    auto usual = db::checkpoint_interval(conn);
    if (!usual || *usual <= 0 || *usual >= kScanCheckpointPages) return;
    auto limit = db::journal_size_limit(conn);
    if (!limit) return;
    if (!db::set_checkpoint_interval(conn, kScanCheckpointPages)) return;
    usual_log_ = UsualLog{*usual, *limit};
    (void)db::set_journal_size_limit(conn, -1);
    if (!folding_) folding_ = std::make_unique<BackgroundLogFolding>(pool_);
}

void WriteBatches::restore_log_settings() {
    if (!usual_log_) return;
    (void)db::set_checkpoint_interval(**transaction_, usual_log_->checkpoint_pages);
    (void)db::set_journal_size_limit(**transaction_, usual_log_->journal_size_limit);
    usual_log_.reset();
}

tl::expected<void, DatabaseError> WriteBatches::commit_current() {
    if (!transaction_) return {};
    if (auto caught_up = run_cached(**transaction_, kCatchUpIndexing); !caught_up) {
        restore_log_settings();
        page_cache_.reset();
        transaction_.reset();
        return tl::unexpected(caught_up.error());
    }
    auto done = transaction_->commit();
    if (done && folding_ && usual_log_) folding_->after_commit();
    restore_log_settings();
    page_cache_.reset();
    transaction_.reset();
    return done;
}

// Ids the memo holds may belong to rows another writer deleted or changed.
void WriteBatches::forget_names() { caches_ = scanner::upserts::UpsertCache{}; }

tl::expected<void, DatabaseError> WriteBatches::after_file_written() {
    if (++writes_ < kFilesPerBatch) return {};
    const std::uint64_t commits_before = profile_db::commit_counter();
    if (auto done = commit_current(); !done) return done;
    if (auto begun = begin_batch(); !begun) return begun;
    if (profile_db::commit_counter() == commits_before + 1) return {};
    forget_names();
    return revalidate_pending_rows();
}

bool WriteBatches::writer_waiting() const { return lock_waiters::writer_waiting_at_us() > started_at_us_; }

tl::expected<void, DatabaseError> WriteBatches::step_aside() {
    const auto start = std::chrono::steady_clock::now();
    if (auto done = commit_current(); !done) return done;
    step_aside_commit_us_ += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    lock_waiters::yield_to_waiters();
    if (auto begun = begin_batch(); !begun) return begun;
    ++stepped_aside_;
    forget_names();
    return revalidate_pending_rows();
}

// The log the widened interval let grow is folded here, by the scan, rather than
// by whichever writer commits next (a play count, a queue change).
tl::expected<void, DatabaseError> WriteBatches::finish_batches() {
    if (!transaction_) return {};
    const bool widened = usual_log_.has_value();
    if (auto done = commit_current(); !done) return done;
    folding_.reset();
    if (!widened) return {};
    auto conn = pool_.acquire();
    if (conn) (void)db::checkpoint_passive(**conn);
    return {};
}

tl::expected<void, DatabaseError> WriteBatches::revalidate_pending_rows() {
    others_wrote_ = true;
    std::vector<std::int64_t> ids;
    ids.reserve(pending_rows_.size());
    for (const auto& [path, row] : pending_rows_) ids.push_back(row.id);

    std::unordered_map<std::int64_t, std::string> stored;
    auto& conn = connection();
    for (std::size_t start = 0; start < ids.size(); start += kRevalidateChunk) {
        const std::size_t count = std::min(kRevalidateChunk, ids.size() - start);
        std::string sql = "SELECT id, file_hash FROM track WHERE id IN (";
        sql += db::question_marks(count) + ")";
        auto stmt = conn.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        for (std::size_t i = 0; i < count; ++i) {
            if (auto bound = stmt->bind(static_cast<int>(i + 1), ids[start + i]); !bound)
                return tl::unexpected(bound.error());
        }
        auto read = db::each_row<StoredHashRow>(*stmt, [&stored](StoredHashRow&& row) {
            stored.emplace(row.id, row.file_hash ? std::move(*row.file_hash) : std::string());
        });
        if (!read) return tl::unexpected(read.error());
    }

    for (auto it = pending_rows_.begin(); it != pending_rows_.end();) {
        const auto found = stored.find(it->second.id);
        if (found == stored.end() || found->second != it->second.file_hash) {
            changed_elsewhere_.insert(it->first);
            it = pending_rows_.erase(it);
        } else {
            ++it;
        }
    }
    return {};
}

}  // namespace larkspin::scan

// The end of a folder scan's writing: stored tracks whose files were not listed
// are marked unavailable (their rows, ids and history stay), and the folder and
// its library get the scan's time. A cancel or the program's exit ends the
// marking at the row it reached; what was marked is committed and the scan
// ends as stopped, so the next scan marks the rest.
#include <algorithm>
#include <optional>

#include "app/scan/folder_scan.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::scan::folder {
namespace {

constexpr std::size_t kSweepRowsPerBatch = 200;
// The library and path find the row through their unique index; by the folder
// alone, each update read every available row of the folder, so a sweep cost
// the square of the folder's size. A row's library is always its folder's.
constexpr std::string_view kSweepMarkSql =
    "UPDATE track SET is_available = 0"
    " WHERE library_id = ? AND file_path = ? AND folder_id = ? AND is_available = 1";
constexpr std::string_view kSweepFolderSql = "UPDATE library_folder SET last_scanned_at = ? WHERE id = ?";
constexpr std::string_view kSweepLibrarySql = "UPDATE library SET updated_at = ? WHERE id = ?";

std::vector<std::string> sweep_vanished_paths(const FolderScan& scan) {
    std::vector<std::string> vanished;
    if (scan.summary.cancelled) return vanished;
    for (const auto& entry : scan.known)
        if (!within_any(entry.first, scan.unreadable)) vanished.push_back(entry.first);
    // In the order of the rows' index, which is mostly the order they were
    // written in: each batch then changes a few pages of every index instead of
    // a page per row, and a sweep of a large folder wrote twice as much.
    std::sort(vanished.begin(), vanished.end());
    return vanished;
}

// Through the connection's statement cache: compiling the update with the
// triggers it fires took longer than running it.
tl::expected<void, DatabaseError> sweep_mark(db::SqliteConnection& conn, const FolderScan& scan,
                                             const std::string& path) {
    auto mark = conn.bound(kSweepMarkSql, scan.library_id, path, scan.folder_id);
    if (!mark) return tl::unexpected(mark.error());
    return (*mark)->run();
}

}  // namespace

tl::expected<void, AppError> sweep_vanished(FolderScan& scan) {
    const auto began = std::chrono::steady_clock::now();
    const std::vector<std::string> vanished = sweep_vanished_paths(scan);

    std::optional<db::Transaction> tx;
    auto first = lock_waiters::begin_write(scan.pool);
    if (!first) return tl::unexpected(AppError(first.error()));
    tx.emplace(std::move(*first));
    std::uint64_t batch_start = lock_waiters::busy_clock_us();
    // Stamping or marking rows of a folder that is gone would report a scan of
    // nothing as complete.
    auto there = folder_row_exists(**tx, scan.folder_id);
    if (!there) return tl::unexpected(AppError(there.error()));
    if (!*there) {
        scan.folder_removed = true;
        scan.summary.cancelled = true;
        return {};
    }

    for (std::size_t i = 0; i < vanished.size(); ++i) {
        const bool waiting = lock_waiters::writer_waiting_at_us() > batch_start;
        if (i != 0 && (i % kSweepRowsPerBatch == 0 || waiting)) {
            auto committed = tx->commit();
            tx.reset();
            if (!committed) return tl::unexpected(AppError(committed.error()));
            if (waiting) lock_waiters::yield_to_waiters();
            auto next = write_lock::begin_write(scan.pool, "profile_setting");
            if (!next) return tl::unexpected(AppError(next.error()));
            tx.emplace(std::move(*next));
            batch_start = lock_waiters::busy_clock_us();
        }
        // A stop ends the sweep after the row it is at: the rows marked so far
        // are committed below, and the next scan marks the rest.
        if (scan.stop_requested()) {
            scan.summary.cancelled = true;
            break;
        }
        if (auto marked = sweep_mark(**tx, scan, vanished[i]); !marked) return tl::unexpected(AppError(marked.error()));
        if ((*tx)->changes() > 0) ++scan.summary.removed;
    }

    if (auto stamped = (*tx)->execute(kSweepFolderSql, scan.scanned_at_ms, scan.folder_id); !stamped)
        return tl::unexpected(AppError(stamped.error()));
    if (auto stamped = (*tx)->execute(kSweepLibrarySql, scan.scanned_at_ms, scan.library_id); !stamped)
        return tl::unexpected(AppError(stamped.error()));
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    scan.marks.sweep_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
    return {};
}

}  // namespace larkspin::scan::folder

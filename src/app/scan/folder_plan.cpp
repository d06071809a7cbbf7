// The plan of a folder scan: which folder, what the library holds of it, and
// which one-off backfill passes this scan performs.
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/scan/folder_scan.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::scan::folder {
namespace {

constexpr std::string_view kPlanFolderSql = "SELECT library_id, path FROM library_folder WHERE id = ?";
constexpr std::string_view kPlanKnownSql =
    "SELECT file_path, file_modified, file_size, rg_track_gain_db IS NULL AND rg_track_peak IS NULL"
    " AND rg_album_gain_db IS NULL AND rg_album_peak IS NULL AS rg_missing"
    " FROM track WHERE folder_id = ? AND is_available = 1";

// The plan's rows are read by column name: a value of another type fails the scan
// before anything is written, instead of being read as another path or time.
struct PlanFolderRow {
    std::int64_t library_id = 0;
    std::string path;
};
constexpr auto describe(wire::Tag<PlanFolderRow>) {
    return wire::record<PlanFolderRow>("PlanFolderRow", wire::field("library_id", &PlanFolderRow::library_id),
                                       wire::field("path", &PlanFolderRow::path));
}

struct PlanKnownRow {
    std::string file_path;
    std::int64_t file_modified = 0;
    std::int64_t file_size = 0;
    bool rg_missing = false;
};
constexpr auto describe(wire::Tag<PlanKnownRow>) {
    using R = PlanKnownRow;
    return wire::record<R>("PlanKnownRow", wire::field("file_path", &R::file_path),
                           wire::field("file_modified", &R::file_modified), wire::field("file_size", &R::file_size),
                           wire::field("rg_missing", &R::rg_missing));
}

}  // namespace

std::uint64_t FolderScan::elapsed_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

tl::expected<void, AppError> read_folder_row(FolderScan& scan) {
    auto conn = scan.pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto stmt = (*conn)->prepare(kPlanFolderSql);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    if (auto bound = stmt->bind(1, scan.folder_id); !bound) return tl::unexpected(AppError(bound.error()));
    auto row = stmt->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    if (!*row) return tl::unexpected(AppError::other("folder " + std::to_string(scan.folder_id) + " not found"));
    auto folder = db::read_row<PlanFolderRow>(*stmt);
    if (!folder) return tl::unexpected(AppError(folder.error()));
    scan.library_id = folder->library_id;
    scan.folder_path = std::move(folder->path);
    // A folder stored relative (by an older version) would be walked from the
    // program's working folder, and its files' paths written relative too.
    if (!netlib_uri::is_network_uri(scan.folder_path) && !std::filesystem::path(scan.folder_path).is_absolute())
        return tl::unexpected(AppError::other("library folder \"" + scan.folder_path +
                                              "\" is not an absolute path: remove it and add the folder again"));
    return {};
}

tl::expected<bool, DatabaseError> folder_row_exists(db::SqliteConnection& conn, std::int64_t folder_id) {
    auto stmt = conn.bound(kPlanFolderSql, folder_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    return *row;
}

tl::expected<void, AppError> read_known_files(FolderScan& scan) {
    auto conn = scan.pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto stmt = (*conn)->prepare(kPlanKnownSql);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    if (auto bound = stmt->bind(1, scan.folder_id); !bound) return tl::unexpected(AppError(bound.error()));
    // A rescan finds about as many stored tracks as it listed files.
    scan.known.reserve(scan.listed.size());
    auto rows = db::read_rows<PlanKnownRow>(*stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    for (auto& row : *rows)
        scan.known.insert_or_assign(std::move(row.file_path), KnownFile{row.file_modified, row.file_size, row.rg_missing});
    return {};
}

tl::expected<void, AppError> plan_backfills(FolderScan& scan) {
    const bool any_rg_missing =
        std::any_of(scan.known.begin(), scan.known.end(), [](const auto& entry) { return entry.second.rg_missing; });
    for (const progress::BackfillKind kind : progress::kBackfillKinds) {
        // Backfills on a share would download every file of the folder again.
        const bool skip = scan.network != nullptr || (kind == progress::BackfillKind::Rg && !any_rg_missing);
        scan.marker(kind) = progress::read_marker(scan.pool, kind, scan.folder_id, skip);
    }
    // With nothing to fill, this scan's own reads may do the pass (folder_markers.cpp).
    scan.rg_by_reads.possible = scan.network == nullptr && !any_rg_missing;
    // The paths are kept apart from `known`, which classification empties, for
    // the writes that follow it; once the backfill is done nobody asks.
    if (scan.needed(progress::BackfillKind::Rg))
        for (const auto& [path, file] : scan.known)
            if (file.rg_missing) scan.rg_missing.insert(path);
    if (scan.needed(progress::BackfillKind::LegacyText)) {
        auto suspect = legacy_text::collect_suspect_texts(scan.pool, scan.folder_id);
        if (!suspect) return tl::unexpected(AppError(suspect.error()));
        scan.suspect = std::move(*suspect);
    }
    return {};
}

}  // namespace larkspin::scan::folder

// The stored rows of the files a scan reads again, and the rows that follow
// their files to new paths.
#include <algorithm>
#include <span>

#include "app/scan/folder_scan.hpp"
#include "app/scan/moved.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/db/placeholders.hpp"

namespace larkspin::scan::folder {
namespace {

// SQLite limits the parameters of one statement.
constexpr std::size_t kRowsPathsPerQuery = 900;
constexpr std::string_view kRowsLookupHead =
    "SELECT file_path, id, file_modified, file_hash, added_at, album_id FROM track"
    " WHERE library_id = ? AND file_path IN (";
constexpr std::string_view kRowsMoveFailed = "move detection failed (non-fatal)";

// One stored row of a path, read by column name: a value of another type fails
// the scan instead of updating the row from a wrong hash or time.
struct StoredRowOfPath {
    std::string file_path;
    std::int64_t id = 0;
    std::int64_t file_modified = 0;
    std::string file_hash;
    std::int64_t added_at = 0;
    std::optional<std::int64_t> album_id;
};
constexpr auto describe(wire::Tag<StoredRowOfPath>) {
    using R = StoredRowOfPath;
    return wire::record<R>("StoredRowOfPath", wire::field("file_path", &R::file_path), wire::field("id", &R::id),
                           wire::field("file_modified", &R::file_modified), wire::field("file_hash", &R::file_hash),
                           wire::field("added_at", &R::added_at), wire::field("album_id", &R::album_id));
}

// Only the number of placeholders is built into the text; every path is bound.
tl::expected<void, DatabaseError> rows_read_chunk(db::SqliteConnection& conn, std::int64_t library_id,
                                                  std::span<const std::string> files,
                                                  std::unordered_map<std::string, StoredRow>& rows) {
    std::string sql(kRowsLookupHead);
    sql += db::question_marks(files.size());
    sql += ")";
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, library_id); !bound) return bound;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (auto bound = stmt->bind(static_cast<int>(i) + 2, files[i]); !bound) return bound;
    auto read = db::read_rows<StoredRowOfPath>(*stmt);
    if (!read) return tl::unexpected(read.error());
    for (auto& row : *read) {
        StoredRow stored;
        stored.id = row.id;
        stored.file_modified = row.file_modified;
        stored.file_hash = std::move(row.file_hash);
        stored.added_at = row.added_at;
        stored.album_id = row.album_id;
        rows.insert_or_assign(std::move(row.file_path), std::move(stored));
    }
    return {};
}

}  // namespace

tl::expected<void, AppError> look_up_stored_rows(FolderScan& scan) {
    if (scan.to_extract_text.empty()) return {};
    const auto began = std::chrono::steady_clock::now();
    auto conn = scan.pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    const std::span<const std::string> files(scan.to_extract_text);
    for (std::size_t at = 0; at < files.size(); at += kRowsPathsPerQuery) {
        const std::size_t count = std::min(kRowsPathsPerQuery, files.size() - at);
        auto read = rows_read_chunk(**conn, scan.library_id, files.subspan(at, count), scan.batches.pending_rows());
        if (!read) return tl::unexpected(AppError(read.error()));
    }
    scan.db_us += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count());
    return {};
}

tl::expected<std::optional<StoredRow>, DatabaseError> read_stored_row(db::SqliteConnection& conn,
                                                                      std::int64_t library_id,
                                                                      const std::filesystem::path& file) {
    std::unordered_map<std::string, StoredRow> rows;
    const std::string text = scanner::extract::path_text(file);
    if (auto read = rows_read_chunk(conn, library_id, std::span(&text, 1), rows); !read)
        return tl::unexpected(read.error());
    if (rows.empty()) return std::optional<StoredRow>{};
    return std::optional<StoredRow>(std::move(rows.begin()->second));
}

void follow_moved_files(FolderScan& scan) {
    auto& rows = scan.batches.pending_rows();
    // Every file of a first scan is new: the list itself is looked at then, not
    // a copy of every path it holds.
    std::vector<std::string> some_new;
    if (!rows.empty()) {
        for (const std::string& path : scan.to_extract_text)
            if (!rows.contains(path)) some_new.push_back(path);
    }
    const std::vector<std::string>& new_paths = rows.empty() ? scan.to_extract_text : some_new;
    if (new_paths.empty()) return;

    // A cancel or the program's exit ends the detection with nothing moved; the
    // extraction that follows then stops as well.
    const auto keep_going = [&scan] { return !scan.cancel_requested(); };
    auto moves = moved::detect_moved_files(new_paths, scan.pool, scan.library_id, scan.folder_id, keep_going);
    if (!moves) {
        log::warn(kFolderLogTarget, kRowsMoveFailed, {{"err", moves.error().to_string()}, {"folder_id", scan.folder_id}});
        return;
    }
    for (auto& move : *moves) {
        scan.known.erase(move.old_path);
        if (auto texts = scan.suspect.extract(move.old_path); !texts.empty())
            scan.suspect.insert_or_assign(move.new_path, std::move(texts.mapped()));
        rows.insert_or_assign(move.new_path,
                              StoredRow{move.file_hash, move.track_id, move.file_modified, move.added_at, move.album_id});
        ++scan.summary.moved;
    }
}

}  // namespace larkspin::scan::folder

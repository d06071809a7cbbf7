#include "core/scanner/upserts/folder_covers.hpp"

#include "core/db/sqlite.hpp"

namespace larkspin::scanner::folder_covers {

namespace {

constexpr std::string_view kAlbumCoverCandidatesSql =
    "SELECT t.album_id, t.file_path, al.artwork_id, aw.hash, al.artwork_source"
    " FROM track t JOIN album al ON al.id = t.album_id"
    " LEFT JOIN artwork aw ON aw.id = al.artwork_id"
    " WHERE t.is_available = 1 AND t.album_id IN (SELECT DISTINCT album_id FROM track"
    " WHERE folder_id = ? AND album_id IS NOT NULL AND is_available = 1)";

std::optional<std::int64_t> optional_integer(const db::SqliteStatement& row, int column) {
    if (row.column_is_null(column)) return std::nullopt;
    return row.column_int64(column);
}

}  // namespace

tl::expected<std::vector<AlbumCoverCandidate>, DatabaseError> album_cover_candidates(db::SqliteConnection& conn,
                                                                                     std::int64_t folder_id) {
    auto stmt = conn.prepare(kAlbumCoverCandidatesSql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(folder_id); !bound) return tl::unexpected(bound.error());
    std::vector<AlbumCoverCandidate> rows;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        rows.push_back(AlbumCoverCandidate{stmt->column_int64(0), stmt->column_text(1).value_or(std::string()),
                                           optional_integer(*stmt, 2), stmt->column_text(3), stmt->column_text(4)});
    }
    return rows;
}

}  // namespace larkspin::scanner::folder_covers

#include "app/library/browse/albums.hpp"

#include "core/artwork/thumbnail_flags.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "app/library/browse/album_list_rows.hpp"
#include "app/library/browse/album_sort.hpp"
#include "app/library/browse/list_summaries.hpp"
#include "app/library/browse/name_search.hpp"
#include "app/library/browse/order_clauses.hpp"
#include "app/library/browse/row_columns.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"

namespace larkspin::library::albums {

namespace {

// The search: an inner join on track (an album without a matching track is not
// listed). CROSS JOIN keeps the albums as the outer loop, so only the albums
// whose title holds the needle have their tracks read, and the groups come in
// album id order without a separate grouping pass.
constexpr std::string_view kAlbumListHead =
    "SELECT al.id AS id, al.title AS title,\n"
    "       COALESCE(ar.name, al.album_artist) AS artist_name,\n"
    "       al.year AS year,\n"
    "       COUNT(t.id) AS track_count,\n"
    "       COALESCE(SUM(t.duration_ms), 0) AS total_duration_ms,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       MAX(t.bit_depth) AS max_bit_depth,\n"
    "       MAX(t.sample_rate) AS max_sample_rate\n"
    "FROM album al\n"
    "CROSS JOIN track t  ON t.album_id = al.id\n"
    "LEFT JOIN artist ar ON ar.id = al.artist_id\n"
    "LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
    "WHERE (? IS NULL OR t.library_id = ?)\n"
    "AND t.is_available = 1\n";

constexpr std::string_view kAlbumSearchTail =
    "AND instr(al.canonical_title, ?) > 0\n"
    "GROUP BY al.id\n"
    "ORDER BY (instr(al.canonical_title, ?) = 1) DESC, al.canonical_title COLLATE NAME\n"
    "LIMIT ?\n";

// The whole list, from the per-album sums (read unit by unit and added up,
// see AlbumListRows), with the columns its order reads; list_albums sorts the
// rows itself (album_order_clause describes the same order), the album id
// breaking ties as SQLite's sort of rows grouped by album id did.
constexpr std::size_t kArtworkHashField = browse::FlatRows<AlbumRow>::field(&AlbumRow::artwork_hash);

std::string album_list_statement() {
    std::string sql =
        "SELECT al.id AS id, al.title AS title,\n"
        "       COALESCE(ar.name, al.album_artist) AS artist_name,\n"
        "       al.year AS year,\n"
        "       t.track_count AS track_count,\n"
        "       t.total_duration_ms AS total_duration_ms,\n"
        "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
        "       t.max_bit_depth AS max_bit_depth,\n"
        "       t.max_sample_rate AS max_sample_rate,\n"
        "       al.canonical_title AS sort_title, ar.canonical_name AS sort_artist, t.added_at AS added_at\n"
        "FROM album_track_sums t\n"
        "CROSS JOIN album al  ON al.id = t.album_id\n"
        "LEFT JOIN artist ar  ON ar.id = al.artist_id\n"
        "LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
        "WHERE ";
    sql += browse::kAlbumUnitsInLibrary;
    sql += '\n';
    return sql;
}

// SQLite grouped the rows by album id in the direction of an order whose only
// key is descending (by time or by title), so albums that tie on it came in
// descending id order; under every other order in ascending id order.
bool album_ties_descending(browse::AlbumOrder order) {
    return order.descending && (order.key == browse::AlbumOrderKey::AddedAt || order.key == browse::AlbumOrderKey::Title);
}

browse::AlbumListSizes g_album_list_sizes;

// The row expansion looks at thumbnail files; work that throws did not complete.
constexpr std::string_view kAlbumExpandJoin = "album row expand join: ";

// The whole list's page in `order`.
tl::expected<wire::RawJson, AppError> sorted_album_page(db::Pool& pool, browse::AlbumOrder order,
                                                        std::optional<std::int64_t> library_id,
                                                        const std::filesystem::path& artwork_folder) {
    static const std::string sql = album_list_statement();
    std::optional<browse::AlbumListRows<AlbumRow>> rows;
    auto read = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(sql, library_id, library_id);
        if (!stmt) return tl::unexpected(stmt.error());
        rows.emplace(**stmt, order, g_album_list_sizes);
        const bool ties_descending = album_ties_descending(order);
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return {};
            const std::int64_t id = (*stmt)->column_int64(0);
            if (auto row = rows->read(**stmt, ties_descending ? -id : id); !row) {
                (*stmt)->reset();
                return row;
            }
        }
    });
    if (!read) return tl::unexpected(AppError(std::move(read.error())));
    auto page = base::run_blocking_task([&] {
        return rows->page<AlbumPage>(thumbnails::path_text(artwork_folder), artwork_folder,
                                     [](const browse::FlatRows<AlbumRow>& r, std::size_t row) {
                                         return r.text(row, kArtworkHashField).has_value();
                                     });
    });
    if (!page) return tl::unexpected(AppError::other(std::string(kAlbumExpandJoin) + page.error()));
    return std::move(*page);
}

template <class... Values>
tl::expected<std::vector<AlbumRow>, AppError> query_album_rows(db::Pool& pool, std::string_view sql,
                                                               const Values&... values) {
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<AlbumRow>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return browse::read_rows_except<AlbumRow>(**stmt, {"artwork_has_1x", "artwork_has_2x"});
        });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

tl::expected<AlbumPage, AppError> album_page(const std::filesystem::path& artwork_folder, std::vector<AlbumRow> rows) {
    auto expanded = base::run_blocking_task([&] { return expand_rows(std::move(rows), artwork_folder); });
    if (!expanded) return tl::unexpected(AppError::other(std::string(kAlbumExpandJoin) + expanded.error()));
    return AlbumPage{thumbnails::path_text(artwork_folder), std::move(*expanded)};
}

}  // namespace

std::vector<AlbumRow> expand_rows(std::vector<AlbumRow> rows, const std::filesystem::path& artwork_folder) {
    thumbnails::set_thumbnail_flags(rows, artwork_folder);
    return rows;
}

tl::expected<wire::RawJson, AppError> list_albums(const AppState& state, std::optional<std::int64_t> library_id,
                                                  const std::optional<std::string>& order_by,
                                                  const std::optional<std::string>& direction) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    return sorted_album_page(*leased, browse::album_order(order_by, direction), library_id,
                             state.paths().profile_artwork_dir(profile_id));
}

tl::expected<AlbumPage, AppError> search_albums(const AppState& state, const std::string& query,
                                                std::optional<std::int64_t> library_id,
                                                std::optional<std::int64_t> limit) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_folder = state.paths().profile_artwork_dir(profile_id);

    const std::string needle = browse::search_needle(query);
    if (needle.empty()) return AlbumPage{thumbnails::path_text(artwork_folder), {}};

    std::string sql(kAlbumListHead);
    sql += kAlbumSearchTail;
    auto rows = query_album_rows(*leased, sql, library_id, library_id, needle, needle, browse::search_limit(limit));
    if (!rows) return tl::unexpected(std::move(rows.error()));
    return album_page(artwork_folder, std::move(*rows));
}

}  // namespace larkspin::library::albums

#include "app/library/browse/artists.hpp"

#include <tuple>
#include <string_view>
#include <utility>

#include "app/library/browse/list_summaries.hpp"
#include "app/library/browse/name_search.hpp"
#include "app/library/browse/order_clauses.hpp"
#include "app/library/browse/row_columns.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"

namespace larkspin::library::artists {

namespace {

// The search. Every credit counts (featured and secondary artists too); a track
// credited twice to one artist counts once. CROSS JOIN keeps the artists as the
// outer loop, so only the artists whose name holds the needle have their credits
// read, and the groups come in artist id order without a separate grouping pass.
constexpr std::string_view kArtistListHead =
    "SELECT ar.id AS id, ar.name AS name,\n"
    "       COUNT(DISTINCT t.id) AS track_count,\n"
    "       COUNT(DISTINCT t.album_id) AS album_count,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       da.picture_url AS picture_url, da.picture_hash AS picture_hash\n"
    "FROM artist ar\n"
    "CROSS JOIN track_artist ta ON ta.artist_id = ar.id\n"
    "JOIN track t ON t.id = ta.track_id\n"
    "LEFT JOIN artwork aw ON aw.id = ar.artwork_id\n"
    "LEFT JOIN app.metadata_artist da ON da.deezer_id = ar.deezer_id\n";

// The whole list, from the per-artist sums. The outer grouping hands the rows
// to the sort in artist id order, as the grouping on the joined rows did, which
// keeps the order of artists that tie on every sort key.
std::string artist_list_statement() {
    std::string sql =
        "SELECT ar.id AS id, ar.name AS name,\n"
        "       c.track_count AS track_count,\n"
        "       c.album_count AS album_count,\n"
        "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
        "       da.picture_url AS picture_url, da.picture_hash AS picture_hash\n"
        "FROM ";
    sql += browse::kArtistCreditSums;
    sql += " c\n"
           "JOIN artist ar ON ar.id = c.artist_id\n"
           "LEFT JOIN artwork aw ON aw.id = ar.artwork_id\n"
           "LEFT JOIN app.metadata_artist da ON da.deezer_id = ar.deezer_id\n"
           "GROUP BY ar.id\n";
    return sql;
}

constexpr std::string_view kArtistSearchTail =
    "WHERE (? IS NULL OR t.library_id = ?)\n"
    "AND t.is_available = 1\n"
    "AND instr(ar.canonical_name, ?) > 0\n"
    "GROUP BY ar.id\n"
    "ORDER BY (instr(ar.canonical_name, ?) = 1) DESC, ar.canonical_name COLLATE NAME\n"
    "LIMIT ?\n";

}  // namespace

tl::expected<std::vector<ArtistEntry>, DatabaseError> read_artist_rows(db::SqliteStatement& stmt) {
    // The picture's address is read before its hash, though the answer lists the
    // hash first, so a row with both bad names the address.
    return browse::read_rows_except<ArtistEntry>(
        stmt, {"artwork_has_1x", "artwork_has_2x", "picture_has_1x", "picture_has_2x"},
        {"id", "name", "track_count", "album_count", "artwork_hash",
         "artwork_format", "picture_url", "picture_hash"});
}

namespace {

template <class... Values>
tl::expected<std::vector<ArtistEntry>, AppError> query_artist_rows(db::Pool& pool, std::string_view sql,
                                                                 const Values&... values) {
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<ArtistEntry>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return read_artist_rows(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

struct ArtistFolders {
    std::filesystem::path artwork;
    std::filesystem::path metadata_artwork;
};

ArtistFolders artist_folders(const AppState& state, std::int64_t profile_id) {
    return ArtistFolders{state.paths().profile_artwork_dir(profile_id), state.paths().metadata_artwork_dir()};
}

ArtistPage artist_page(const ArtistFolders& folders, std::vector<ArtistEntry> rows) {
    return ArtistPage{thumbnails::path_text(folders.artwork), thumbnails::path_text(folders.metadata_artwork),
                      std::move(rows)};
}

void set_picture_flags(ArtistEntry& row, const thumbnails::ThumbnailIndex& pictures,
                       const std::filesystem::path& metadata_artwork_folder) {
    if (!row.picture_hash) return;
    // A hash that is not a plain file name would name a file outside the folder.
    if (!thumbnails::is_plain_name(*row.picture_hash) ||
        !pictures.contains(artwork::jpg_path(metadata_artwork_folder, *row.picture_hash))) {
        row.picture_hash.reset();
        return;
    }
    std::tie(row.picture_has_1x, row.picture_has_2x) = pictures.thumbnail_flags(*row.picture_hash);
}

}  // namespace

std::vector<ArtistEntry> expand_rows(std::vector<ArtistEntry> rows, const std::filesystem::path& artwork_folder,
                                   const std::filesystem::path& metadata_artwork_folder) {
    std::size_t with_artwork = 0;
    std::size_t with_picture = 0;
    for (const auto& row : rows) {
        with_artwork += row.artwork_hash ? 1 : 0;
        with_picture += row.picture_hash ? 1 : 0;
    }
    const auto artwork_index = thumbnails::ThumbnailIndex::build(artwork_folder, with_artwork);
    const auto picture_index = thumbnails::ThumbnailIndex::build(metadata_artwork_folder, with_picture);
    for (auto& row : rows) {
        if (row.artwork_hash) {
            std::tie(row.artwork_has_1x, row.artwork_has_2x) = artwork_index.thumbnail_flags(*row.artwork_hash);
        }
        set_picture_flags(row, picture_index, metadata_artwork_folder);
    }
    return rows;
}

namespace {

// The row expansion looks at picture files; work that throws did not complete.
tl::expected<ArtistPage, AppError> expanded_artist_page(const ArtistFolders& folders, std::vector<ArtistEntry> rows) {
    auto expanded = base::run_blocking_task(
        [&] { return expand_rows(std::move(rows), folders.artwork, folders.metadata_artwork); });
    if (!expanded) return tl::unexpected(AppError::other("artist row expand join: " + expanded.error()));
    return artist_page(folders, std::move(*expanded));
}

}  // namespace

tl::expected<ArtistPage, AppError> list_artists(const AppState& state, std::optional<std::int64_t> library_id,
                                                const std::optional<std::string>& order_by,
                                                const std::optional<std::string>& direction) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;

    std::string sql = artist_list_statement();
    sql += browse::artist_order_clause(order_by, direction);
    sql += '\n';
    auto rows = query_artist_rows(*leased, sql, library_id, library_id);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    const auto folders = artist_folders(state, profile_id);
    return expanded_artist_page(folders, std::move(*rows));
}

tl::expected<ArtistPage, AppError> search_artists(const AppState& state, const std::string& query,
                                                  std::optional<std::int64_t> library_id,
                                                  std::optional<std::int64_t> limit) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto folders = artist_folders(state, profile_id);

    const std::string needle = browse::search_needle(query);
    if (needle.empty()) return artist_page(folders, {});

    std::string sql(kArtistListHead);
    sql += kArtistSearchTail;
    auto rows = query_artist_rows(*leased, sql, library_id, library_id, needle, needle, browse::search_limit(limit));
    if (!rows) return tl::unexpected(std::move(rows.error()));
    return expanded_artist_page(folders, std::move(*rows));
}

}  // namespace larkspin::library::artists

#include "core/scanner/upserts/albums.hpp"

#include "core/canonical/names.hpp"
#include "core/canonical/pinyin.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/parent_folder.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner::upserts {
namespace {

constexpr std::string_view kAlbumByKeyAndArtist = "SELECT id FROM album WHERE canonical_title = ? AND artist_id = ?";
constexpr std::string_view kAlbumByKeyNoArtist = "SELECT id FROM album WHERE canonical_title = ? AND artist_id IS NULL";
constexpr std::string_view kCompilationTrackPaths =
    "SELECT al.id, t.file_path FROM album al JOIN track t ON t.album_id = al.id"
    " WHERE al.canonical_title = ? AND al.is_compilation = 1 ORDER BY al.id";
constexpr std::string_view kAlbumGainArtistText =
    "UPDATE album SET album_artist = COALESCE(album_artist, ?),"
    " is_compilation = CASE WHEN ? = 1 OR is_compilation = 1 THEN 1 ELSE 0 END WHERE id = ?";
constexpr std::string_view kAlbumInsert =
    "INSERT INTO album (title, canonical_title, artist_id, year, album_artist, is_compilation, pinyin)"
    " VALUES (?, ?, ?, ?, ?, ?, ?)";

// The first compilation of this title (lowest id) that has a track in the same
// folder as `file_path`.
tl::expected<std::optional<std::int64_t>, DatabaseError> compilation_in_folder(db::SqliteConnection& conn,
                                                                               const std::string& key,
                                                                               std::string_view file_path) {
    auto stmt = conn.bound(kCompilationTrackPaths, key);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<std::int64_t>{};
        const auto path = (*stmt)->column_text(1);
        if (path && same_parent_dir(*path, file_path)) return std::optional<std::int64_t>{(*stmt)->column_int64(0)};
    }
}

}  // namespace

tl::expected<ResolvedAlbumArtist, DatabaseError> resolve_album_artist(std::optional<std::int64_t> fallback_artist,
                                                                      db::SqliteConnection& conn,
                                                                      std::optional<std::string_view> album_artist,
                                                                      std::optional<std::string_view> album_artist_mbid,
                                                                      bool compilation) {
    const std::string_view trimmed = album_artist ? canonical::trim(*album_artist) : std::string_view{};
    if (!trimmed.empty()) {
        auto id = upsert_artist(conn, trimmed, album_artist_mbid);
        if (!id) return tl::unexpected(id.error());
        return ResolvedAlbumArtist{*id, std::string(trimmed)};
    }
    if (compilation) {
        auto id = upsert_artist(conn, kVariousArtists, std::nullopt);
        if (!id) return tl::unexpected(id.error());
        return ResolvedAlbumArtist{*id, std::string(kVariousArtists)};
    }
    return ResolvedAlbumArtist{fallback_artist, std::nullopt};
}

tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_album(db::SqliteConnection& conn,
                                                                      const AlbumUpsert& input) {
    const std::string_view title = canonical::trim(input.title);
    if (title.empty()) return std::optional<std::int64_t>{};
    const std::string key = canonical::canonicalize(title);
    if (key.empty()) return std::optional<std::int64_t>{};

    auto resolved = resolve_album_artist(input.fallback_artist, conn, input.album_artist, input.album_artist_mbid,
                                         input.compilation);
    if (!resolved) return tl::unexpected(resolved.error());
    const auto& [artist_id, album_artist] = *resolved;

    auto found = artist_id ? optional_row_id(conn, kAlbumByKeyAndArtist, key, *artist_id)
                           : optional_row_id(conn, kAlbumByKeyNoArtist, key);
    if (!found) return found;
    // Only a file that says nothing about its album artist may join a compilation
    // by folder: a blank tag still counts as having said something.
    if (!*found && !input.album_artist && !input.compilation) {
        found = compilation_in_folder(conn, key, input.file_path);
        if (!found) return found;
    }

    const std::int64_t compilation_flag = input.compilation ? 1 : 0;
    if (*found) {
        if (!album_artist && !input.compilation) return found;
        if (auto r = run_bound(conn, kAlbumGainArtistText, album_artist, compilation_flag, **found); !r) {
            return tl::unexpected(r.error());
        }
        return found;
    }

    const std::string pinyin = canonical::pinyin_blob(title).value_or("");
    if (auto r =
            run_bound(conn, kAlbumInsert, title, key, artist_id, input.year, album_artist, compilation_flag, pinyin);
        !r) {
        return tl::unexpected(r.error());
    }
    return std::optional<std::int64_t>{conn.last_insert_rowid()};
}

}  // namespace larkspin::scanner::upserts

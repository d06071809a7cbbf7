/*
 * Fills in an album's label, release date and cover from Deezer, with app.metadata_album as a
 * cache in front. enrich_album reads the library row, answers from a fresh cache row when the
 * album is linked, and otherwise asks Deezer, stores the answer and links an album that had no
 * link. The pool's connections must therefore reach both the library tables and the `app` schema.
 * Database failures are returned as errors, while offline mode and failed requests give a result
 * with no more than the known Deezer id.
 */
#include "app/metadata/album_enrichment.hpp"

#include <utility>

#include "app/preferences/offline.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/metadata/download.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::metadata {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAlbumEnrichmentLogTarget = "larkspin::metadata::album_enrichment";
// 30 × 24 × 3,600 × 1,000. This is above the signed 32-bit limit of 2,147,483,647, so it needs the
// 64-bit type.
constexpr std::int64_t kAlbumCacheLifetimeMs = 2'592'000'000;  // 30 days

// The left join keeps an album without an artist, with a null name. library_album reads the
// columns by position, so their order must match.
constexpr std::string_view kAlbumRowSql =
    "SELECT al.title, ar.name, al.deezer_id, al.artwork_id FROM album al"
    " LEFT JOIN artist ar ON ar.id = al.artist_id WHERE al.id = ? LIMIT 1";
// Returns expired rows too; enrich_album compares expires_at itself.
constexpr std::string_view kAlbumCacheReadSql =
    "SELECT label, release_date, cover_url, cover_hash, expires_at FROM app.metadata_album"
    " WHERE deezer_id = ? LIMIT 1";
// COALESCE keeps a stored hash when the new one is null: a row with hash "ab" refreshed without a
// download still has "ab", while its other fields are overwritten and its expiry moves on.
constexpr std::string_view kAlbumCacheUpsertSql =
    "INSERT INTO app.metadata_album (deezer_id, title, release_date, cover_url, cover_hash, label, fetched_at,"
    " expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
    " ON CONFLICT(deezer_id) DO UPDATE SET title = excluded.title, release_date = excluded.release_date,"
    " cover_url = excluded.cover_url, cover_hash = COALESCE(excluded.cover_hash, cover_hash),"
    " label = excluded.label, fetched_at = excluded.fetched_at, expires_at = excluded.expires_at";
constexpr std::string_view kAlbumLinkSql = "UPDATE album SET deezer_id = ? WHERE id = ?";

struct LibraryAlbum {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::int64_t> deezer_id;
    // True when artwork_id is set; whether the picture file exists is not looked at.
    bool has_cover = false;
};

struct CachedAlbum {
    std::optional<std::string> label;
    std::optional<std::string> release_date;
    std::optional<std::string> cover_url;
    std::optional<std::string> cover_hash;
    std::int64_t expires_at = 0;
};

// The null test must come first, as SQLite reads a NULL integer column as 0, which would pass for
// an id.
std::optional<std::int64_t> optional_int(const db::SqliteStatement& stmt, int column) {
    if (stmt.column_is_null(column)) return std::nullopt;
    return stmt.column_int64(column);
}

// An error means that the query failed; an empty optional inside a success means that there is no
// such album. cached_album answers in the same way.
tl::expected<std::optional<LibraryAlbum>, DatabaseError> library_album(db::Pool& pool, std::int64_t album_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<LibraryAlbum>, DatabaseError> {
            auto stmt = conn.bound(kAlbumRowSql, album_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<LibraryAlbum>{};
            return LibraryAlbum{(*stmt)->column_text(0).value_or(std::string()), (*stmt)->column_text(1),
                                optional_int(**stmt, 2), !(*stmt)->column_is_null(3)};
        });
}

tl::expected<std::optional<CachedAlbum>, DatabaseError> cached_album(db::Pool& pool, std::int64_t deezer_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<CachedAlbum>, DatabaseError> {
            auto stmt = conn.bound(kAlbumCacheReadSql, deezer_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<CachedAlbum>{};
            return CachedAlbum{(*stmt)->column_text(0), (*stmt)->column_text(1), (*stmt)->column_text(2),
                               (*stmt)->column_text(3), (*stmt)->column_int64(4)};
        });
}

// The cover and its thumbnails in the folder, each only when its file exists.
void put_cover_paths(AlbumDeezerEnrichment& out, const fs::path& folder, const std::string& hash) {
    out.cover_path = artwork::existing_jpg_path(folder, hash);
    auto [small, large] = thumbnails::existing_thumbnail_paths(folder, hash);
    out.cover_path_1x = std::move(small);
    out.cover_path_2x = std::move(large);
}

// The answer when Deezer gives nothing new: the stored link if there is one, otherwise wholly
// empty.
AlbumDeezerEnrichment only_deezer_id(std::optional<std::int64_t> deezer_id) {
    AlbumDeezerEnrichment out;
    out.deezer_id = deezer_id;
    return out;
}

// The album as Deezer knows it: by the stored link, else the first hit of a
// search by title and artist. None after a logged failure or without hits.
// Both warnings log the error's diagnostic form, which names the failure's
// kind and cause for whoever reads the log; a user sees only its display text.
std::optional<deezer::DeezerAlbumHit> deezer_album(const DeezerConfig& config, const LibraryAlbum& album) {
    const DeezerClient client(config);
    // A linked album is fetched by its id alone. When that fails the search is not tried, as it
    // could match another album.
    if (album.deezer_id) {
        auto found = client.get_album(*album.deezer_id);
        if (found) return std::move(*found);
        log::warn(kAlbumEnrichmentLogTarget, "Deezer get_album failed", {{"err", deezer::diagnostic(found.error())}});
        return std::nullopt;
    }
    // Title "T" by artist "A" searches for "T A"; without an artist the query is just "T".
    const std::string query = album.artist ? album.title + " " + *album.artist : album.title;
    auto hits = client.search_album(query);
    if (!hits) {
        log::warn(kAlbumEnrichmentLogTarget, "Deezer search_album failed", {{"err", deezer::diagnostic(hits.error())}});
        return std::nullopt;
    }
    if (hits->data.empty()) return std::nullopt;
    // Taken as Deezer ranks it, without comparing title or artist; enrich_album then links the
    // album to this id.
    return std::move(hits->data.front());
}

// `now` serves for both times, so a row written at 1,000 expires at 2,592,001,000. The arguments
// follow the order of ?1 to ?8.
tl::expected<void, DatabaseError> write_album_cache(db::Pool& pool, const deezer::DeezerAlbumHit& hit,
                                                    const std::optional<std::string>& cover_url,
                                                    const std::optional<std::string>& cover_hash, std::int64_t now) {
    return pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kAlbumCacheUpsertSql, hit.id, hit.title, hit.release_date, cover_url, cover_hash,
                            hit.label, now, now + kAlbumCacheLifetimeMs);
    });
}

}  // namespace

tl::expected<AlbumDeezerEnrichment, AppError> enrich_album(db::Pool& pool, const DeezerConfig& deezer,
                                                     const fs::path& artwork_folder, std::int64_t album_id) {
    // Read once, before any request: the freshness test and the new expiry use the same moment, so
    // time spent on the network does not lengthen a row's life.
    const std::int64_t now = clock::now_ms();
    auto found = library_album(pool, album_id);
    if (!found) return tl::unexpected(AppError(std::move(found.error())));
    // An unknown album is an empty success, not an error.
    if (!*found) return AlbumDeezerEnrichment{};
    const LibraryAlbum album = std::move(**found);

    if (album.deezer_id) {
        auto cached = cached_album(pool, *album.deezer_id);
        if (!cached) return tl::unexpected(AppError(std::move(cached.error())));
        // A fresh row without a cover is a miss while the album has no cover of
        // its own: the download is tried again.
        if (*cached && now < (*cached)->expires_at && ((*cached)->cover_hash || album.has_cover)) {
            AlbumDeezerEnrichment out{album.deezer_id, (*cached)->label, (*cached)->release_date, (*cached)->cover_url,
                                std::nullopt, std::nullopt, std::nullopt};
            if ((*cached)->cover_hash) put_cover_paths(out, artwork_folder, *(*cached)->cover_hash);
            return out;
        }
    }
    // Comes after the cache, so a fresh row still answers offline; an expired one is not used.
    if (offline::is_offline()) return only_deezer_id(album.deezer_id);

    auto hit = deezer_album(deezer, album);
    if (!hit) return only_deezer_id(album.deezer_id);

    const std::optional<std::string> cover_url = hit->cover_xl ? hit->cover_xl : hit->cover_big;
    // Stays empty when the album has its own cover, when Deezer names none or when the fetch gives
    // nothing; the row is cached all the same.
    std::optional<std::string> cover_hash;
    // An album with a cover in the library never causes a download.
    if (!album.has_cover && cover_url) cover_hash = artwork::metadata::fetch_artwork(*cover_url, artwork_folder);

    AlbumDeezerEnrichment out{hit->id, hit->label, hit->release_date, cover_url, std::nullopt, std::nullopt, std::nullopt};
    if (cover_hash) put_cover_paths(out, artwork_folder, *cover_hash);

    // Written before the link: a failure here returns early and leaves an unlinked album unlinked,
    // so the next call searches again.
    if (auto written = write_album_cache(pool, *hit, cover_url, cover_hash, now); !written)
        return tl::unexpected(AppError(std::move(written.error())));
    // The first link is permanent; a linked album keeps it whatever id came back.
    if (!album.deezer_id) {
        auto linked = pool.with_connection(
            [&](db::SqliteConnection& conn) { return conn.execute(kAlbumLinkSql, hit->id, album_id); });
        if (!linked) return tl::unexpected(AppError(std::move(linked.error())));
    }
    return out;
}

}  // namespace larkspin::metadata

/*
 * Stores and removes sidebar pins and builds the list shown from them. Writing picks a fixed
 * statement by kind, binds the values and runs it on a pool connection. Reading has two steps:
 * query_rows fetches plain rows from the database, then pin_record turns one row into a view and
 * looks up picture files, with no database access of its own. The kind words produced by the
 * listing query must match those kind_from_text accepts.
 */
#include "app/preferences/sidebar_pins.hpp"

#include <system_error>
#include <utility>

#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/thumbnails.hpp"

namespace larkspin::sidebar_pin {

namespace {

namespace fs = std::filesystem;

// One full text per kind: the column is part of the statement and only ever one of
// these three.
std::string_view pin_sql(PinKind kind) {
    switch (kind) {
        case PinKind::Album: return "INSERT OR IGNORE INTO sidebar_pin (album_id, pinned_at) VALUES (?, ?)";
        case PinKind::Artist: return "INSERT OR IGNORE INTO sidebar_pin (artist_id, pinned_at) VALUES (?, ?)";
        case PinKind::Playlist: return "INSERT OR IGNORE INTO sidebar_pin (playlist_id, pinned_at) VALUES (?, ?)";
    }
    // Reached only by a PinKind value outside the three enumerators; the switch has no default.
    return {};
}

std::string_view unpin_sql(PinKind kind) {
    switch (kind) {
        case PinKind::Album: return "DELETE FROM sidebar_pin WHERE album_id = ?";
        case PinKind::Artist: return "DELETE FROM sidebar_pin WHERE artist_id = ?";
        case PinKind::Playlist: return "DELETE FROM sidebar_pin WHERE playlist_id = ?";
    }
    return {};
}

}  // namespace

tl::expected<void, DatabaseError> pin(db::Pool& pool, PinKind kind, std::int64_t id, std::int64_t pinned_at_ms) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        // Bound in placeholder order: the item id first, then the pinning time.
        auto stmt = conn.bound(pin_sql(kind), id, pinned_at_ms);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
}

tl::expected<void, DatabaseError> unpin(db::Pool& pool, PinKind kind, std::int64_t id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(unpin_sql(kind), id);
        if (!stmt) return tl::unexpected(stmt.error());
        // A DELETE that matches no row still succeeds in SQLite, so unpinning twice gives no
        // error.
        return (*stmt)->run();
    });
}

}  // namespace larkspin::sidebar_pin

namespace larkspin::sidebar_pins {

namespace {

namespace fs = std::filesystem;

// An artist pin reaches the same tracks as the artist page: tracks crediting the
// artist and tracks of albums whose artist it is.
constexpr std::string_view kListSql = R"(SELECT
    CASE WHEN p.album_id IS NOT NULL THEN 'album'
         WHEN p.artist_id IS NOT NULL THEN 'artist'
         ELSE 'playlist' END AS kind,
    COALESCE(p.album_id, p.artist_id, p.playlist_id) AS target_id,
    COALESCE(al.title, ar.name, pl.name) AS name,
    CASE WHEN p.album_id IS NOT NULL THEN COALESCE(aa.name, al.album_artist) END AS subtitle,
    aw.hash AS artwork_hash,
    aw.format AS artwork_format,
    da.picture_hash AS picture_hash
FROM sidebar_pin p
LEFT JOIN album al ON al.id = p.album_id
LEFT JOIN artist aa ON aa.id = al.artist_id
LEFT JOIN artist ar ON ar.id = p.artist_id
LEFT JOIN playlist pl ON pl.id = p.playlist_id
LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, ar.artwork_id)
LEFT JOIN app.metadata_artist da ON da.deezer_id = ar.deezer_id
WHERE p.playlist_id IS NOT NULL
   OR (p.album_id IS NOT NULL AND EXISTS (
         SELECT 1 FROM track t WHERE t.album_id = p.album_id AND t.is_available = 1))
   OR (p.artist_id IS NOT NULL AND (
         EXISTS (SELECT 1 FROM track_artist ta JOIN track t ON t.id = ta.track_id
                  WHERE ta.artist_id = p.artist_id AND t.is_available = 1)
         OR EXISTS (SELECT 1 FROM album a2 JOIN track t ON t.album_id = a2.id
                     WHERE a2.artist_id = p.artist_id AND t.is_available = 1)))
ORDER BY p.pinned_at, p.id)";

// The match is exact and case-sensitive, so a change to the CASE words in kListSql has to be made
// here too.
std::optional<PinKind> kind_from_text(std::string_view text) {
    if (text == "album") return PinKind::Album;
    if (text == "artist") return PinKind::Artist;
    if (text == "playlist") return PinKind::Playlist;
    return std::nullopt;
}

}  // namespace

tl::expected<std::vector<SidebarPinRow>, DatabaseError> query_rows(db::Pool& pool) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<SidebarPinRow>, DatabaseError> {
            auto stmt = conn.prepare(kListSql);
            if (!stmt) return tl::unexpected(stmt.error());
            // Columns are matched by name, so the aliases in kListSql and the field names in
            // describe(SidebarPinRow) have to change together. The rows are collected while the
            // connection is still held.
            return db::read_rows<SidebarPinRow>(*stmt);
        });
}

std::optional<SidebarPinView> pin_record(const SidebarPinRow& row, const fs::path& artwork_dir,
                                          const fs::path& metadata_artwork_dir) {
    const auto kind = kind_from_text(row.kind);
    // Rows from kListSql carry one of the three known words, so this concerns rows built some
    // other way.
    if (!kind) return std::nullopt;
    SidebarPinView entry;
    entry.kind = *kind;
    entry.id = row.target_id;
    entry.name = row.name;
    // Set for album pins only: the linked artist's name, or else the album's own album_artist
    // text. The query's CASE has no ELSE, so artist and playlist pins get NULL.
    entry.subtitle = row.subtitle;
    // The file name needs both parts: hash "ab12" with format "png" gives "ab12.png" in
    // artwork_dir. The choice of branch rests on the row alone, not on which files exist. A
    // playlist pin joins neither an artwork nor a metadata artist, so it matches no branch and its
    // three image paths stay empty.
    if (row.artwork_hash && row.artwork_format) {
        entry.image_path = thumbnails::path_text(artwork_dir / (*row.artwork_hash + "." + *row.artwork_format));
        std::tie(entry.image_path_1x, entry.image_path_2x) =
            thumbnails::existing_thumbnail_paths(artwork_dir, *row.artwork_hash);
    } else if (row.picture_hash) {
        // Only artist pins get here, since picture_hash is joined through the pinned artist's
        // deezer_id. The thumbnails are then looked up in the metadata directory, beside the
        // picture they belong to.
        entry.image_path = artwork::existing_jpg_path(metadata_artwork_dir, *row.picture_hash);
        std::tie(entry.image_path_1x, entry.image_path_2x) =
            thumbnails::existing_thumbnail_paths(metadata_artwork_dir, *row.picture_hash);
    }
    return entry;
}

}  // namespace larkspin::sidebar_pins

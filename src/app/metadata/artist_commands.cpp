/*
 * Lays a profile's own data over what enrich_artist finds online. Both entry points first take the
 * active profile's pool from AppState, which reaches the artist tables and, as the attached "app"
 * database, the shared metadata_artist cache. The by-name path only looks up a Deezer id there and
 * passes it on. The library path reads the custom biography and the artist row, calls
 * enrich_artist, and then overwrites parts of its answer. Each query runs in its own
 * with_connection callback, which has ended before enrich_artist starts its requests.
 */
#include "app/metadata/artist_commands.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "app/state/app_state.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/text/biography.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::metadata {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kArtistCommandsLogTarget = "larkspin::metadata::artist_commands";

// The cache is keyed by Deezer id, so several rows can share a name; the most recently fetched one
// wins. SQLite's NOCASE folds ASCII letters only: "abba" finds "ABBA", but "BJÖRK" does not find
// "Björk" and leads to a search by name.
constexpr std::string_view kCachedDeezerIdSql =
    "SELECT deezer_id FROM app.metadata_artist WHERE deezer_id IS NOT NULL AND name = ? COLLATE NOCASE"
    " ORDER BY fetched_at DESC LIMIT 1";
constexpr std::string_view kCustomBioSql = "SELECT custom_bio FROM artist WHERE id = ?";
// The LEFT JOINs keep an artist that has no artwork or backdrop; its hash and format columns then
// arrive as NULL.
constexpr std::string_view kArtistRowSql =
    "SELECT ar.name, ar.deezer_id, aw.hash, aw.format, bg.hash, bg.format FROM artist ar"
    " LEFT JOIN artwork aw ON aw.id = ar.artwork_id LEFT JOIN artwork bg ON bg.id = ar.background_artwork_id"
    " WHERE ar.id = ? LIMIT 1";
constexpr std::string_view kRememberDeezerIdSql = "UPDATE artist SET deezer_id = ? WHERE id = ?";

// Filled by position from kArtistRowSql, so the members must stay in the order of its columns. A
// null deezer_id means the row has not been linked yet.
struct LibraryArtist {
    std::string name;
    std::optional<std::int64_t> deezer_id;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::string> background_hash;
    std::optional<std::string> background_format;
};

// SQLite reads an integer from a NULL column as 0, so NULL is tested first to keep "no id" apart
// from a number.
std::optional<std::int64_t> artist_row_optional_id(const db::SqliteStatement& stmt, int column) {
    if (stmt.column_is_null(column)) return std::nullopt;
    return stmt.column_int64(column);
}

// Tells three results apart: a database error, an empty optional when no cached row carries the
// name, and the id.
tl::expected<std::optional<std::int64_t>, DatabaseError> cached_deezer_id(db::Pool& pool, const std::string& name) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::int64_t>, DatabaseError> {
            auto stmt = conn.bound(kCachedDeezerIdSql, name);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::int64_t>{};
            return artist_row_optional_id(**stmt, 0);
        });
}

// The user's own biography, trimmed; none when missing or blank.
tl::expected<std::optional<std::string>, DatabaseError> custom_biography(db::Pool& pool, std::int64_t artist_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kCustomBioSql, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::string>{};
            const auto text = (*stmt)->column_text(0);
            if (!text) return std::optional<std::string>{};
            const auto trimmed = text::trim_white_space(*text);
            // None rather than an empty string, because enrich_artist_deezer replaces the online
            // biography with whatever text it gets from here.
            if (trimmed.empty()) return std::optional<std::string>{};
            return std::optional<std::string>(std::string(trimmed));
        });
}

tl::expected<std::optional<LibraryArtist>, DatabaseError> library_artist(db::Pool& pool, std::int64_t artist_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<LibraryArtist>, DatabaseError> {
            auto stmt = conn.bound(kArtistRowSql, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<LibraryArtist>{};
            const auto& s = **stmt;
            // A NULL name becomes an empty string; the other members keep NULL as null.
            return LibraryArtist{s.column_text(0).value_or(std::string()), artist_row_optional_id(s, 1), s.column_text(2),
                                 s.column_text(3), s.column_text(4), s.column_text(5)};
        });
}

}  // namespace

tl::expected<ArtistEnrichment, AppError> enrich_artist_by_name(const AppState& state, const std::string& name) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto known = cached_deezer_id(**leased, name);
    std::optional<std::int64_t> deezer_id;
    if (known) {
        deezer_id = *known;
    } else {
        // Not fatal: the id only spares a search, and enrich_artist can still look for the artist
        // by name.
        log::debug(kArtistCommandsLogTarget, "cached deezer id lookup failed",
                   {{"err", known.error().message}, {"artist", name}});
    }
    return enrich_artist(state, **leased, deezer_id, name);
}

tl::expected<ArtistEnrichment, AppError> enrich_artist_deezer(const AppState& state, std::int64_t artist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // The lease stays inside `active` until the function returns; `pool` is reached through it and
    // must not be used longer.
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased;
    const fs::path folder = state.paths().profile_artwork_dir(profile_id);

    // Both local reads come before enrich_artist, so a database error or an unknown id ends the
    // call before any request is made.
    auto custom_bio = custom_biography(pool, artist_id);
    if (!custom_bio) return tl::unexpected(AppError(std::move(custom_bio.error())));
    auto found = library_artist(pool, artist_id);
    if (!found) return tl::unexpected(AppError(std::move(found.error())));
    if (!*found) return ArtistEnrichment{};
    const LibraryArtist artist = std::move(**found);

    auto artwork_path = artwork::existing_path_with_format(folder, artist.artwork_hash, artist.artwork_format);
    std::optional<std::string> artwork_1x;
    std::optional<std::string> artwork_2x;
    // The dereference relies on a path being found only for a row that has an artwork hash.
    if (artwork_path) std::tie(artwork_1x, artwork_2x) = thumbnails::existing_thumbnail_paths(folder, *artist.artwork_hash);

    auto enriched = enrich_artist(state, pool, artist.deezer_id, artist.name);
    if (!enriched) return tl::unexpected(std::move(enriched.error()));
    ArtistEnrichment out = std::move(*enriched);
    // Assigned even when empty: enrich_artist fills the picture_path fields and leaves the
    // artwork_path ones to this function, so Deezer's picture and the profile's artwork stay side
    // by side.
    out.artwork_path = std::move(artwork_path);
    out.artwork_path_1x = std::move(artwork_1x);
    out.artwork_path_2x = std::move(artwork_2x);

    // The address is cleared with the path because it would name a different image from the user's
    // file. If that file is not found, the online backdrop stays.
    if (auto own = artwork::existing_path_with_format(folder, artist.background_hash, artist.background_format)) {
        out.background_path = std::move(own);
        out.background_url.reset();
        out.has_custom_background = true;
    }
    // The first id found stays: a row that has one is never re-linked.
    if (!artist.deezer_id && out.deezer_id) {
        // When offline or without a matching hit the answer has no id, so nothing is written and a
        // later call tries again.
        auto remembered = pool.with_connection(
            [&](db::SqliteConnection& conn) { return conn.execute(kRememberDeezerIdSql, *out.deezer_id, artist_id); });
        if (!remembered) return tl::unexpected(AppError(std::move(remembered.error())));
    }
    if (*custom_bio) {
        // The short form has to be made before the full text is moved out.
        out.bio_short = text::short_biography(**custom_bio);
        out.bio_full = std::move(**custom_bio);
    }
    return out;
}

}  // namespace larkspin::metadata

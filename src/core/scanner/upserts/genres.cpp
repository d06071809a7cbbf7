/*
 * Resolves genre names to row ids, creating a row on the first sighting of a canonical key. The
 * list version asks the scan's memo first and falls back to the single-name upsert, which looks in
 * the table and then inserts.
 */
#include "core/scanner/upserts/genres.hpp"

#include <algorithm>

#include "core/canonical/names.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner::upserts {
namespace {

constexpr std::string_view kGenreByKey = "SELECT id FROM genre WHERE canonical_name = ?";
constexpr std::string_view kGenreInsert = "INSERT INTO genre (name, canonical_name) VALUES (?, ?)";

}  // namespace

tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_genre(db::SqliteConnection& conn,
                                                                      std::string_view name) {
    const std::string_view trimmed = canonical::trim(name);
    if (trimmed.empty()) return std::optional<std::int64_t>{};
    const std::string key = canonical::canonicalize(trimmed);
    if (key.empty()) return std::optional<std::int64_t>{};
    auto found = optional_row_id(conn, kGenreByKey, key);
    // Returns both a failed look-up and a found id as they are; only a clean miss goes on to the
    // insert.
    if (!found || *found) return found;
    if (auto r = run_bound(conn, kGenreInsert, trimmed, key); !r) return tl::unexpected(r.error());
    // Must directly follow the insert on the same connection, since a later insert would change
    // the value.
    return std::optional<std::int64_t>{conn.last_insert_rowid()};
}

tl::expected<std::vector<std::int64_t>, DatabaseError> upsert_track_genres(UpsertCache& cache,
                                                                           db::SqliteConnection& conn,
                                                                           const std::vector<std::string>& names) {
    std::vector<std::int64_t> ids;
    for (const auto& name : names) {
        // The memo is keyed by the same trimmed, canonical form that upsert_genre stores, so both
        // agree on which names are one genre.
        std::string key = canonical::canonicalize(canonical::trim(name));
        if (key.empty()) continue;
        std::int64_t id = 0;
        if (const auto hit = cache.genres.find(key); hit != cache.genres.end()) {
            id = hit->second;
        } else {
            auto found = upsert_genre(conn, name);
            if (!found) return tl::unexpected(found.error());
            if (!*found) continue;
            id = **found;
            cache.genres.emplace(std::move(key), id);
        }
        // Two spellings with one key give the same id, which is kept at its first position.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

}  // namespace larkspin::scanner::upserts

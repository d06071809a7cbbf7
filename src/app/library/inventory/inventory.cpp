/*
 * Finds library tracks and artists that fall into issue categories, counts them per category and
 * lists them. A category key leads to one of three sources: ids from computed_issue_ids, the
 * artist search of find_phantom_artists, or a fixed SQL condition from issue_filter_sql.
 * inventory_summary tries them in that order for each key, while inventory_tracks uses the first
 * and the last to build a condition for the unified track statement. Counting and listing share
 * that statement, so a fixed condition selects by the same rule in both.
 */
#include "app/library/inventory/inventory.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "app/library/browse/album_group_step.hpp"
#include "app/library/inventory/duration_clusters.hpp"
#include "app/library/inventory/issue_filter.hpp"
#include "app/library/inventory/phantom_artists.hpp"
#include "app/library/tracks/expand_rows.hpp"
#include "app/library/tracks/library_tracks.hpp"
#include "app/library/tracks/track_order.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/text/name_match.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::inventory {

namespace {

constexpr std::int64_t kDuplicateToleranceMs = 2000;
constexpr std::string_view kUnknownCategory = "unknown inventory category: ";

// Artist ids are joined in ascending order, so two tracks with the same artists get the same
// credit whatever order they are credited in. The separator keeps 1|23 apart from 12|3. Tracks
// with a zero or NULL duration are left out, as they have no length to compare.
constexpr std::string_view kDuplicateCandidatesSql =
    "SELECT t.id AS id, t.title AS title, t.duration_ms AS duration_ms, "
    "(SELECT GROUP_CONCAT(artist_id, '|') FROM (SELECT ta.artist_id FROM track_artist ta "
    "WHERE ta.track_id = t.id ORDER BY ta.artist_id)) AS credit "
    "FROM track t WHERE t.is_available = 1 AND trim(t.title) <> '' AND t.duration_ms > 0";

struct DuplicateCandidateRow {
    std::int64_t id = 0;
    std::string title;
    std::int64_t duration_ms = 0;
    // GROUP_CONCAT gives NULL for a track without artist rows, hence optional.
    std::optional<std::string> credit;
};

constexpr auto describe(wire::Tag<DuplicateCandidateRow>) {
    using T = DuplicateCandidateRow;
    return wire::record<T>("DuplicateCandidateRow", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("duration_ms", &T::duration_ms), wire::field("credit", &T::credit));
}

tl::expected<std::vector<std::int64_t>, DatabaseError> probable_duplicate_ids(db::Pool& pool) {
    auto rows = pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<DuplicateCandidateRow>, DatabaseError> {
            auto stmt = conn.bound(kDuplicateCandidatesSql);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<DuplicateCandidateRow>(**stmt);
        });
    if (!rows) return tl::unexpected(rows.error());
    // Tracks can be duplicates only under the same normalized title and the same credit; durations
    // are compared inside such a group, never across groups.
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::int64_t, std::int64_t>>> groups;
    for (const auto& row : *rows)
        groups[{name_match::normalize_name(row.title), row.credit.value_or("")}].emplace_back(row.id,
                                                                                                 row.duration_ms);
    std::vector<std::int64_t> ids;
    for (auto& [key, pairs] : groups)
        for (const auto& cluster : duration_clusters(std::move(pairs), kDuplicateToleranceMs))
            ids.insert(ids.end(), cluster.begin(), cluster.end());
    // Clusters arrive in key order, so the ids are sorted into one ascending list. No id repeats,
    // as each track lands in one group and in at most one chain.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The library track list with a condition and an order tail; its five values
// (library three times, source twice) are bound to null.
tl::expected<std::vector<LibraryTrackEntry>, DatabaseError> issue_track_rows(db::Pool& pool,
                                                                          std::string_view condition,
                                                                          std::string_view order_tail) {
    std::string sql(library_tracks::unified_statement());
    // The condition is appended directly, so it must begin with AND, and the unified statement
    // must end where AND can follow.
    sql += condition;
    sql += '\n';
    sql += order_tail;
    sql += '\n';
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<LibraryTrackEntry>, DatabaseError> {
            auto stmt = conn.bound(sql, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            if (!stmt) return tl::unexpected(stmt.error());
            return read_library_track_rows(**stmt);
        });
}

tl::expected<std::int64_t, DatabaseError> issue_track_count(db::Pool& pool, std::string_view condition) {
    // Wraps the same statement that the list uses, so both apply the same joins and filters; the
    // order tail is left off because it cannot change a count.
    std::string sql = "SELECT COUNT(*) FROM (";
    sql += library_tracks::unified_statement();
    sql += condition;
    sql += "\n)";
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(sql, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        if (!stmt) return tl::unexpected(stmt.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        return *more ? (*stmt)->column_int64(0) : 0;
    });
}

// The condition that lists computed ids: decimal numbers we produced, never text
// from outside.
std::string computed_ids_condition(const std::vector<std::int64_t>& ids) {
    // Holds for no row, so an empty result lists nothing instead of the whole library.
    if (ids.empty()) return "AND 0";
    // Ids 3 and 17 give IN (3,17). The source test matters because CAST keeps only leading digits:
    // a text id such as '3x' from another source would become 3 and match.
    std::string out = "AND source = 'local' AND CAST(id AS INTEGER) IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ids[i]);
    }
    out += ')';
    return out;
}

AppError inventory_db_error(DatabaseError error) { return AppError(repository::database_error(std::move(error))); }

}  // namespace

// An error means the query failed, an empty optional that the key is not a computed one, and an
// optional holding an empty list that nothing was found. Callers must test the optional and not
// the list, or a category without findings would pass for one that is not computed.
tl::expected<std::optional<std::vector<std::int64_t>>, DatabaseError> computed_issue_ids(db::Pool& pool,
                                                                                         std::string_view key) {
    tl::expected<std::vector<std::int64_t>, DatabaseError> ids;
    if (key == "probable_duplicate")
        ids = probable_duplicate_ids(pool);
    else if (key == "album_missing_tracks")
        ids = albums_missing_tracks_ids(pool);
    else
        return std::optional<std::vector<std::int64_t>>{};
    if (!ids) return tl::unexpected(ids.error());
    return std::optional<std::vector<std::int64_t>>(std::move(*ids));
}

tl::expected<std::vector<InventoryCount>, AppError> inventory_summary(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    db::Pool& pool = **leased;
    std::vector<InventoryCount> out;
    // The counts come from separate statements with no transaction around them here, so a write in
    // between may show in the later ones only. One failure ends the whole summary.
    for (const std::string_view key : kIssueCategories) {
        std::int64_t count = 0;
        auto computed = computed_issue_ids(pool, key);
        if (!computed) return tl::unexpected(inventory_db_error(std::move(computed.error())));
        if (*computed) {
            count = static_cast<std::int64_t>((*computed)->size());
        } else if (key == "phantom_artist") {
            // This category counts artists, not tracks.
            auto phantoms = find_phantom_artists(pool);
            if (!phantoms) return tl::unexpected(inventory_db_error(std::move(phantoms.error())));
            count = static_cast<std::int64_t>(phantoms->size());
        } else if (const auto condition = issue_filter_sql(key)) {
            auto counted = issue_track_count(pool, *condition);
            if (!counted) return tl::unexpected(inventory_db_error(std::move(counted.error())));
            count = *counted;
        }
        // A key that none of the branches recognizes keeps the 0 and is still listed.
        out.push_back(InventoryCount{std::string(key), count});
    }
    return out;
}

tl::expected<LibraryTrackPage, AppError> inventory_tracks(const AppState& state, const std::string& category,
                                                          const std::optional<std::string>& order_by,
                                                          const std::optional<std::string>& direction) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // The order tail is picked from a fixed table; no argument text reaches it.
    const std::string order_tail = browse::track_order_clause(order_by, direction);
    auto computed = computed_issue_ids(*leased, category);
    if (!computed) return tl::unexpected(inventory_db_error(std::move(computed.error())));
    std::string condition;
    if (*computed)
        condition = computed_ids_condition(**computed);
    else if (const auto fixed = issue_filter_sql(category))
        condition = *fixed;
    else
        return tl::unexpected(AppError::other(std::string(kUnknownCategory) + category));
    // Computed ids were read by an earlier statement, so a track that has since left the unified
    // list simply does not appear.
    auto rows = issue_track_rows(*leased, condition, order_tail);
    if (!rows) return tl::unexpected(inventory_db_error(std::move(rows.error())));
    // The rows are moved into the expansion and must not be read afterwards.
    auto expanded = base::run_blocking_task([&] { return library_tracks::expand_rows(std::move(*rows), artwork_dir); });
    if (!expanded) return tl::unexpected(AppError::other("library track row expand join: " + expanded.error()));
    return LibraryTrackPage{thumbnails::path_text(artwork_dir), std::move(*expanded)};
}

tl::expected<std::vector<PhantomArtist>, AppError> inventory_phantom_artists(
    const AppState& state, std::optional<std::int64_t> expected_profile_id) {
    // Asks for the pool by the profile the caller expects; an error from that lookup is returned
    // before any query runs.
    auto leased = state.profile_pool_for(expected_profile_id);
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto phantoms = find_phantom_artists(*leased->first);
    if (!phantoms) return tl::unexpected(inventory_db_error(std::move(phantoms.error())));
    return std::move(*phantoms);
}

}  // namespace larkspin::library::inventory

/*
 * Runs the quick search and the advanced search on the active profile's database and adds artwork
 * paths to the rows found. The quick search splits its text into terms and leaves the query to
 * TrackRepository. The advanced one turns the filters into conditions, then either runs one ranked
 * full-text statement or first finds the ids in browse order and reads those tracks afterwards.
 * Both take the database and the artwork folder from the same active profile, so rows and pictures
 * belong together.
 */
#include "app/library/search/track_search.hpp"

#include <string>
#include <utility>

#include "app/library/search/advanced_search.hpp"
#include "app/library/search/browse_order_window.hpp"
#include "app/library/search/search_text.hpp"
#include "app/library/search/search_values.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/result.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::library {

namespace {

// Moves each row into its view, keeping the order the search gave.
std::vector<TrackView> search_with_artwork_paths(std::vector<TrackDto> rows, const std::filesystem::path& dir) {
    std::vector<TrackView> out;
    out.reserve(rows.size());
    for (auto& row : rows) out.push_back(artwork::attach_artwork_paths(std::move(row), dir));
    return out;
}

// Full-text mode: FTS5 orders by rank itself and stops at the limit, so the
// statement projects only the rows it answers.
tl::expected<std::vector<TrackDto>, DatabaseError> run_ranked_search(
    db::SqliteConnection& conn, const track_search::AdvancedSearchConditions& conditions) {
    const auto statement = track_search::advanced_search_statement(conditions);
    auto stmt = conn.prepare(statement.sql);
    if (!stmt) return tl::unexpected(stmt.error());
    // The values must come from the same statement object as the SQL, since they are matched to
    // its placeholders by position alone.
    if (auto bound = track_search::bind_search_values(*stmt, statement.values); !bound)
        return tl::unexpected(bound.error());
    return db::read_rows<TrackDto>(*stmt);
}

// Browse order: the window's ids are found first, artist by artist, and only
// the window is projected.
tl::expected<std::vector<TrackDto>, DatabaseError> run_browse_order_search(
    db::SqliteConnection& conn, const track_search::AdvancedSearchConditions& conditions) {
    // The limit applies here, so the second statement reads at most kAdvancedSearchLimit tracks.
    auto ids = track_search::browse_order_ids(conn, conditions, track_search::kAdvancedSearchLimit);
    if (!ids) return tl::unexpected(ids.error());
    auto stmt = conn.cached(track_sql::by_ids_sql());
    if (!stmt) return tl::unexpected(stmt.error());
    // All ids travel as one JSON array in a single placeholder, so the SQL text stays the same for
    // any number of ids and the cached statement can be reused.
    if (auto r = (*stmt)->bind(1, track_sql::id_array_json(*ids)); !r) return tl::unexpected(r.error());
    return db::read_rows<TrackDto>(**stmt);
}

// Picks the mode by whether the conditions hold a full-text part. The ranked search is a single
// statement and needs only a connection; the browse order takes several reads and so needs a
// transaction around them.
tl::expected<std::vector<TrackDto>, DatabaseError> run_advanced_search(db::Pool& pool, const SearchFilters& filters) {
    const auto conditions = track_search::advanced_search_conditions(filters);
    if (conditions.full_text)
        return pool.with_connection([&](db::SqliteConnection& conn) { return run_ranked_search(conn, conditions); });
    // One read transaction, so the batches and the projection see one state.
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(tx.error());
    // The rows are read in full before tx goes out of scope, so nothing returned depends on the
    // open transaction.
    return run_browse_order_search(**tx, conditions);
}

}  // namespace

tl::expected<std::vector<TrackView>, AppError> search_tracks(const AppState& state, const std::string& query) {
    const auto terms = track_search::split_terms(query);
    if (!terms) return std::vector<TrackView>{};
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into active, which has to stay alive until the search has run.
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto rows = TrackRepository(*leased).search(*terms, kQuickSearchLimit);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return search_with_artwork_paths(std::move(*rows), artwork_dir);
}

tl::expected<std::vector<TrackView>, AppError> search_tracks_advanced(const AppState& state,
                                                                             const SearchFilters& filters) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto rows = run_advanced_search(*leased, filters);
    // run_advanced_search answers a plain DatabaseError, which is first made a repository error;
    // the error of TrackRepository above goes into AppError directly.
    if (!rows) return tl::unexpected(AppError(repository::database_error(std::move(rows.error()))));
    return search_with_artwork_paths(std::move(*rows), artwork_dir);
}

}  // namespace larkspin::library

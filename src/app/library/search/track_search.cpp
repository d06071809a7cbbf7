#include "app/library/search/track_search.hpp"

#include <utility>
#include <variant>

#include "app/library/search/advanced_search.hpp"
#include "app/library/search/search_text.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"
#include "core/repository/result.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::library {

namespace {

std::vector<TrackWithPathsDto> search_with_artwork_paths(std::vector<TrackDto> rows, const std::filesystem::path& dir) {
    std::vector<TrackWithPathsDto> out;
    out.reserve(rows.size());
    for (auto& row : rows) out.push_back(artwork::attach_artwork_paths(std::move(row), dir));
    return out;
}

tl::expected<std::vector<TrackDto>, DatabaseError> run_advanced_search(db::SqliteConnection& conn,
                                                                       const track_search::AdvancedSearchStatement& s) {
    auto stmt = conn.prepare(s.sql);
    if (!stmt) return tl::unexpected(stmt.error());
    int index = 0;
    for (const auto& value : s.values) {
        auto bound = std::visit([&](const auto& v) { return stmt->bind(++index, v); }, value);
        if (!bound) return tl::unexpected(bound.error());
    }
    return db::read_rows<TrackDto>(*stmt);
}

}  // namespace

tl::expected<std::vector<TrackWithPathsDto>, AppError> search_tracks(const AppState& state, const std::string& query) {
    const auto terms = track_search::split_terms(query);
    if (!terms) return std::vector<TrackWithPathsDto>{};
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto rows = TrackRepository(*leased).search(*terms, kQuickSearchLimit);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return search_with_artwork_paths(std::move(*rows), artwork_dir);
}

tl::expected<std::vector<TrackWithPathsDto>, AppError> search_tracks_advanced(const AppState& state,
                                                                             const SearchFilters& filters) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const auto statement = track_search::advanced_search_statement(filters);
    auto rows = (*leased).with_connection(
        [&](db::SqliteConnection& conn) { return run_advanced_search(conn, statement); });
    if (!rows) return tl::unexpected(AppError(repository::database_error(std::move(rows.error()))));
    return search_with_artwork_paths(std::move(*rows), artwork_dir);
}

}  // namespace larkspin::library

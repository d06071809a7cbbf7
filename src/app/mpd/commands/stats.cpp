#include "app/mpd/commands/stats.hpp"

#include <array>
#include <string>

#include "app/state/app_state.hpp"

namespace larkspin::mpd::commands {
namespace {

// Network-library tracks and tracks whose file is gone are not counted.
constexpr std::string_view kStatsQuery =
    "SELECT\n"
    "  (SELECT COUNT(DISTINCT ta.artist_id) FROM track_artist ta JOIN track t ON t.id = ta.track_id\n"
    "    WHERE t.is_available = 1 AND t.file_path NOT LIKE 'lsnet://%'),\n"
    "  (SELECT COUNT(DISTINCT album_id) FROM track WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%'),\n"
    "  (SELECT COUNT(*) FROM track WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%'),\n"
    "  (SELECT COALESCE(SUM(duration_ms), 0) / 1000 FROM track\n"
    "    WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%')";

using StatsCounts = std::array<std::int64_t, 4>;

tl::expected<StatsCounts, DatabaseError> stats_counts(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<StatsCounts, DatabaseError> {
        auto stmt = conn.cached(kStatsQuery);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        StatsCounts counts{};
        if (*row)
            for (int i = 0; i < 4; ++i) counts[static_cast<std::size_t>(i)] = (*stmt)->column_int64(i);
        return counts;
    });
}

}  // namespace

Pairs stats(AppState& state) {
    Pairs out;
    if (auto leased = state.profile_pool()) {
        if (auto counts = stats_counts(*leased->pool)) {
            out.emplace_back("artists", std::to_string((*counts)[0]));
            out.emplace_back("albums", std::to_string((*counts)[1]));
            out.emplace_back("songs", std::to_string((*counts)[2]));
            out.emplace_back("db_playtime", std::to_string((*counts)[3]));
        }
    }
    out.emplace_back("uptime", "0");
    out.emplace_back("playtime", "0");
    return out;
}

}  // namespace larkspin::mpd::commands

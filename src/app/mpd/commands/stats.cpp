#include "app/mpd/commands/stats.hpp"

#include <string>

#include "app/state/app_state.hpp"
#include "core/db/row.hpp"

namespace larkspin::mpd::commands {
namespace {

// Network-library tracks and tracks whose file is gone are not counted.
constexpr std::string_view kStatsQuery =
    "SELECT\n"
    "  (SELECT COUNT(DISTINCT ta.artist_id) FROM track_artist ta JOIN track t ON t.id = ta.track_id\n"
    "    WHERE t.is_available = 1 AND t.file_path NOT LIKE 'lsnet://%') AS artists,\n"
    "  (SELECT COUNT(DISTINCT album_id) FROM track WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%')"
    " AS albums,\n"
    "  (SELECT COUNT(*) FROM track WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%') AS songs,\n"
    "  (SELECT COALESCE(SUM(duration_ms), 0) / 1000 FROM track\n"
    "    WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%') AS db_playtime";

// The four numbers by column name: a sum that comes out as a REAL (a duration
// stored as text) fails the read, and the pairs are left out, rather than being
// cut to an integer.
struct StatsCounts {
    std::int64_t artists = 0;
    std::int64_t albums = 0;
    std::int64_t songs = 0;
    std::int64_t db_playtime = 0;
};
constexpr auto describe(wire::Tag<StatsCounts>) {
    using R = StatsCounts;
    return wire::record<R>("StatsCounts", wire::field("artists", &R::artists), wire::field("albums", &R::albums),
                           wire::field("songs", &R::songs), wire::field("db_playtime", &R::db_playtime));
}

tl::expected<StatsCounts, DatabaseError> stats_counts(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<StatsCounts, DatabaseError> {
        auto stmt = conn.cached(kStatsQuery);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return StatsCounts{};
        return db::read_row<StatsCounts>(**stmt);
    });
}

}  // namespace

Pairs stats(AppState& state) {
    Pairs out;
    if (auto leased = state.profile_pool()) {
        if (auto counts = stats_counts(*leased->pool)) {
            out.emplace_back("artists", std::to_string(counts->artists));
            out.emplace_back("albums", std::to_string(counts->albums));
            out.emplace_back("songs", std::to_string(counts->songs));
            out.emplace_back("db_playtime", std::to_string(counts->db_playtime));
        }
    }
    out.emplace_back("uptime", "0");
    out.emplace_back("playtime", "0");
    return out;
}

}  // namespace larkspin::mpd::commands

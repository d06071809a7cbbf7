#include "app/player/track_gain.hpp"

#include <optional>

namespace larkspin::player {
namespace {

constexpr std::string_view kLoadGain =
    "SELECT t.rg_track_gain_db, t.rg_track_peak,\n"
    "                t.rg_album_gain_db, t.rg_album_peak,\n"
    "                a.replay_gain_db, a.peak, a.analysis_version\n"
    "           FROM track t\n"
    "           LEFT JOIN track_analysis a ON a.track_id = t.id\n"
    "          WHERE t.id = ?";

// Analyses of this version measure true peaks; older ones may under-report them.
constexpr std::int64_t kTrustedAnalysisVersion = 4;

std::optional<double> real_at(const db::SqliteStatement& stmt, int index) {
    if (stmt.column_type(index) == db::SqliteStatement::ColumnType::Null) return std::nullopt;
    return stmt.column_double(index);
}

}  // namespace

audio::TrackGain load_track_gain(db::Pool& pool, std::int64_t track_id) {
    auto gain = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<audio::TrackGain, DatabaseError> {
        auto stmt = conn.bound(kLoadGain, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        audio::TrackGain g;
        if (!*row) return g;
        const auto& s = **stmt;
        const auto tag_track_gain = real_at(s, 0);
        const auto tag_track_peak = real_at(s, 1);
        const auto analysed_gain = real_at(s, 4);
        const auto analysed_peak = real_at(s, 5);
        const bool has_analysis_version = s.column_type(6) != db::SqliteStatement::ColumnType::Null;
        const bool trusted_analysis = has_analysis_version && s.column_int64(6) == kTrustedAnalysisVersion;
        g.track_gain_db = tag_track_gain ? tag_track_gain : analysed_gain;
        g.track_peak = tag_track_peak ? tag_track_peak : analysed_peak;
        g.album_gain_db = real_at(s, 2);
        g.album_peak = real_at(s, 3);
        g.peak_untrusted = !tag_track_peak && !trusted_analysis;
        return g;
    });
    return gain.value_or(audio::TrackGain{});
}

}  // namespace larkspin::player

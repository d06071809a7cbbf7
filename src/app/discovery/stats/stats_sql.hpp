#pragma once
// The statements of the listening statistics over a sliding period: ?1 is the
// period's start in Unix milliseconds (NULL for all history), ?2 the LIMIT of
// a ranking (negative for every row).
#include <string>
#include <string_view>

namespace larkspin::discovery::stats {

inline constexpr std::string_view kOverviewSql =
    "SELECT COUNT(*) AS total_plays, COALESCE(SUM(listened_ms), 0) AS total_ms,"
    " COUNT(DISTINCT track_id) AS unique_tracks, AVG(completed * 1.0) AS completion_rate"
    " FROM play_event WHERE (?1 IS NULL OR played_at >= ?1)";

inline constexpr std::string_view kOverviewArtistsSql =
    "SELECT COUNT(DISTINCT ta.artist_id) FROM play_event pe JOIN track_artist ta ON ta.track_id = pe.track_id"
    " WHERE (?1 IS NULL OR pe.played_at >= ?1)";

inline constexpr std::string_view kTopGenresSql =
    "SELECT g.id AS genre_id, g.name AS name, COUNT(*) AS plays, COALESCE(SUM(pe.listened_ms), 0) AS listened_ms"
    " FROM play_event pe JOIN track_genre tg ON tg.track_id = pe.track_id JOIN genre g ON g.id = tg.genre_id"
    " WHERE (?1 IS NULL OR pe.played_at >= ?1)"
    " GROUP BY g.id ORDER BY listened_ms DESC, plays DESC LIMIT ?2";

inline constexpr std::string_view kListeningByDaySql =
    "SELECT strftime('%Y-%m-%d', played_at / 1000, 'unixepoch', 'localtime') AS day,"
    " COUNT(*) AS plays, COALESCE(SUM(listened_ms), 0) AS listened_ms"
    " FROM play_event WHERE (?1 IS NULL OR played_at >= ?1) GROUP BY day ORDER BY day ASC";

inline constexpr std::string_view kListeningByHourSql =
    "SELECT strftime('%H', played_at / 1000, 'unixepoch', 'localtime') AS hour, COUNT(*) AS plays"
    " FROM play_event WHERE (?1 IS NULL OR played_at >= ?1) GROUP BY hour";

// The three rankings with artwork, built once.
const std::string& top_tracks_period_sql();
const std::string& top_artists_period_sql();
const std::string& top_albums_period_sql();

}  // namespace larkspin::discovery::stats

/*
 * Holds the SQL text and limits for one year's review, which summary.cpp binds and runs; the year
 * listing alone takes no parameters. The half-open bounds put a play at the stroke of New Year
 * into one year only. Times are stored in milliseconds, so the statements divide by 1000 before
 * strftime and convert to local time to get the calendar parts.
 */
#pragma once
// The statements of the yearly review: ?1 and ?2 bound the year ([start, end)
// in Unix milliseconds); ?3 is a ranking's LIMIT or the mood's tempo confidence.
#include <string>
#include <cstdint>
#include <string_view>

namespace larkspin::discovery::wrapped {

// The inner join drops plays whose track row is gone, while the month, hour and day statements
// read play_event alone and keep them. COALESCE turns the NULL sum of an empty year into 0.
inline constexpr std::string_view kTotalsSql =
    "SELECT COUNT(*) AS total_plays, COALESCE(SUM(pe.listened_ms), 0) AS total_listened_ms,"
    " COUNT(DISTINCT pe.track_id) AS unique_tracks, COUNT(DISTINCT t.album_id) AS unique_albums"
    " FROM play_event pe JOIN track t ON t.id = pe.track_id"
    " WHERE pe.played_at >= ?1 AND pe.played_at < ?2";

// A track with two artists counts both, and DISTINCT counts an artist once however many plays
// there are.
inline constexpr std::string_view kArtistCountSql =
    "SELECT COUNT(DISTINCT ta.artist_id) FROM play_event pe JOIN track_artist ta ON ta.track_id = pe.track_id"
    " WHERE pe.played_at >= ?1 AND pe.played_at < ?2";

// Gives rows only for months with plays, in no promised order; the reader places them by month
// number.
inline constexpr std::string_view kMonthsSql =
    "SELECT strftime('%m', played_at / 1000, 'unixepoch', 'localtime') AS m,"
    " COUNT(*) AS plays, COALESCE(SUM(listened_ms), 0) AS listened_ms"
    " FROM play_event WHERE played_at >= ?1 AND played_at < ?2 GROUP BY m";

inline constexpr std::string_view kHoursSql =
    "SELECT strftime('%H', played_at / 1000, 'unixepoch', 'localtime') AS h, COUNT(*) AS plays"
    " FROM play_event WHERE played_at >= ?1 AND played_at < ?2 GROUP BY h";

// SQLite resolves the ORDER BY names to the result aliases, so days are ranked by their summed
// listened time, with the play count deciding ties.
inline constexpr std::string_view kMostActiveDaySql =
    "SELECT strftime('%Y-%m-%d', played_at / 1000, 'unixepoch', 'localtime') AS day,"
    " COUNT(*) AS plays, COALESCE(SUM(listened_ms), 0) AS listened_ms"
    " FROM play_event WHERE played_at >= ?1 AND played_at < ?2"
    " GROUP BY day ORDER BY listened_ms DESC, plays DESC LIMIT 1";

// SUM skips NULL, so a missing value drops out of its sum, and the CASE drops the same play from
// the matching weight. A NULL confidence fails the comparison and counts as not trusted.
inline constexpr std::string_view kMoodSql =
    "SELECT SUM(ta.bpm * pe.listened_ms) AS bpm_sum,"
    " SUM(CASE WHEN ta.bpm IS NOT NULL THEN pe.listened_ms END) AS bpm_weight,"
    " SUM(CASE WHEN ta.bpm_confidence >= ?3 THEN ta.bpm * pe.listened_ms END) AS trusted_bpm_sum,"
    " SUM(CASE WHEN ta.bpm IS NOT NULL AND ta.bpm_confidence >= ?3 THEN pe.listened_ms END) AS trusted_bpm_weight,"
    " SUM(ta.energy * pe.listened_ms) AS energy_sum,"
    " SUM(CASE WHEN ta.energy IS NOT NULL THEN pe.listened_ms END) AS energy_weight,"
    " SUM(ta.loudness_lufs * pe.listened_ms) AS lufs_sum,"
    " SUM(CASE WHEN ta.loudness_lufs IS NOT NULL THEN pe.listened_ms END) AS lufs_weight"
    " FROM play_event pe JOIN track_analysis ta ON ta.track_id = pe.track_id"
    " WHERE pe.played_at >= ?1 AND pe.played_at < ?2";

// DISTINCT and the ascending order are both needed by longest_streak, which compares each day only
// with the one before it.
inline constexpr std::string_view kStreakDaysSql =
    "SELECT DISTINCT strftime('%Y-%m-%d', played_at / 1000, 'unixepoch', 'localtime') AS day"
    " FROM play_event WHERE played_at >= ?1 AND played_at < ?2 ORDER BY day ASC";

// Reads the whole history without joining track, so a year whose tracks are all gone is still
// listed.
inline constexpr std::string_view kYearsSql =
    "SELECT DISTINCT strftime('%Y', played_at / 1000, 'unixepoch', 'localtime') AS y FROM play_event ORDER BY y DESC";

// The tempo confidence from which a reading counts as trusted.
inline constexpr double kTrustedBpmConfidence = 0.4;
// Typed as 64-bit integers because they are bound as the statements' LIMIT values.
inline constexpr std::int64_t kTopTracks = 10;
inline constexpr std::int64_t kTopArtists = 10;
inline constexpr std::int64_t kTopAlbums = 5;

// Built once from the statistics' rankings with the year's window.
const std::string& first_listen_sql();
// These rankings expect start, end and limit to be bound in that order.
const std::string& top_tracks_year_sql();
const std::string& top_artists_year_sql();
const std::string& top_albums_year_sql();

}  // namespace larkspin::discovery::wrapped

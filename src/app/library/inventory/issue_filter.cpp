/*
 * Maps an issue key to the fixed SQL condition that narrows the library track list to that issue's
 * tracks. The conditions sit in one compile-time table, which the lookup walks until a key is
 * equal. Each text begins with AND, so it can only be appended to a query that already has a WHERE
 * condition.
 */
#include "app/library/inventory/issue_filter.hpp"

#include <utility>

namespace larkspin::library::inventory {

namespace {

// Twelve of the fifteen categories have a condition; album_missing_tracks, probable_duplicate and
// phantom_artist have none. The casts bring the list's id and album_id to the same type as the ids
// from the subqueries. A gap is judged per album and disc, a null disc counting as 1: tracks 1, 2,
// 4 span 4 numbers with 3 distinct, so they match, while 3, 4, 5 span 3 and do not. The cutoff
// limit is 21000 at a sample rate of 44100, since 22050 - 1000 is larger, and 15000 at 32000.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kIssueFilters{{
    {"untaggable", "AND source = 'local' AND lower(file_path) LIKE '%.dff'"},
    {"missing_year", "AND source = 'local' AND (year IS NULL OR year = 0)"},
    {"missing_title",
     "AND source = 'local' AND ( trim(title) = '' OR CAST(id AS INTEGER) IN ( SELECT t.id FROM track t WHERE "
     "t.title_from_filename = 1 ) )"},
    {"missing_album", "AND source = 'local' AND album_id IS NULL"},
    {"missing_cover", "AND source = 'local' AND artwork_hash IS NULL"},
    {"missing_artist", "AND source = 'local' AND artist_name IS NULL"},
    {"missing_track_number", "AND source = 'local' AND (track_number IS NULL OR track_number <= 0)"},
    {"track_number_gap",
     "AND source = 'local' AND CAST(id AS INTEGER) IN ( SELECT t.id FROM track t WHERE t.album_id IS NOT NULL AND "
     "t.track_number > 0 AND t.is_available = 1 AND (t.album_id, COALESCE(t.disc_number, 1)) IN ( SELECT album_id, "
     "COALESCE(disc_number, 1) FROM track WHERE album_id IS NOT NULL AND track_number > 0 AND is_available = 1 GROUP "
     "BY album_id, COALESCE(disc_number, 1) HAVING MAX(track_number) - MIN(track_number) + 1 > COUNT(DISTINCT "
     "track_number) ) )"},
    {"duplicate_track_number",
     "AND source = 'local' AND CAST(id AS INTEGER) IN ( SELECT t.id FROM track t WHERE t.album_id IS NOT NULL AND "
     "t.track_number > 0 AND t.is_available = 1 AND EXISTS ( SELECT 1 FROM track o WHERE o.album_id = t.album_id AND "
     "COALESCE(o.disc_number, 1) = COALESCE(t.disc_number, 1) AND o.track_number = t.track_number AND "
     "o.is_available = 1 AND o.id <> t.id ) )"},
    {"album_year_conflict",
     "AND source = 'local' AND album_id IN ( SELECT CAST(album_id AS TEXT) FROM track WHERE album_id IS NOT NULL AND "
     "year IS NOT NULL AND year <> 0 AND is_available = 1 GROUP BY album_id HAVING COUNT(DISTINCT year) > 1 )"},
    {"compilation_no_album_artist",
     "AND source = 'local' AND album_id IN ( SELECT CAST(id AS TEXT) FROM album WHERE is_compilation = 1 AND "
     "artist_id IS NULL AND (album_artist IS NULL OR trim(album_artist) = '') )"},
    {"probable_fake_lossless",
     "AND source = 'local' AND CAST(id AS INTEGER) IN ( SELECT t.id FROM track t JOIN track_analysis ta ON "
     "ta.track_id = t.id WHERE ((t.codec IS NOT NULL AND (t.codec IN ('FLAC', 'WAV', 'AIFF', 'PCM', 'APE', "
     "'WavPack') OR (t.codec = 'AAC' AND t.bit_depth IS NOT NULL))) AND ta.cutoff_hz IS NOT NULL AND t.sample_rate "
     "IS NOT NULL AND ta.cutoff_hz <= MIN(21000, t.sample_rate / 2.0 - 1000)))"},
}};

}  // namespace

// The returned view points at a string literal, so it stays valid for the whole run.
std::optional<std::string_view> issue_filter_sql(std::string_view key) {
    for (const auto& [name, sql] : kIssueFilters)
        if (name == key) return sql;
    return std::nullopt;
}

}  // namespace larkspin::library::inventory

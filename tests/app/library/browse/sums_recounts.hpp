/*
 * Pairs each stored sums table with a query that counts afresh, and compares the two over one open
 * connection. expect_every_sum_a_recount walks the list of pairs, typed_rows turns each query's
 * answer into a list of strings, and the two lists must agree in content and in order. Both
 * queries of a pair therefore need the same columns in the same places and a sort that leaves no
 * ties.
 */
#pragma once
// Every sums table that triggers keep, as it is read back, beside the count of
// the same rows made from scratch from the tracks, their credits and genres:
// after any write the two must answer the same rows.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/sqlite.hpp"

namespace larkspin::library::sums_recounts {

// Durations that are all NULL add up to 0, while the maxima stay NULL when no track has a value.
constexpr std::string_view kAlbumSumsFromTracks =
    "SELECT album_id, library_id, COUNT(*), COALESCE(SUM(duration_ms), 0), MAX(bit_depth), MAX(sample_rate),"
    " MIN(added_at) FROM track WHERE is_available = 1 AND album_id IS NOT NULL GROUP BY 1, 2 ORDER BY 1, 2";
// SELECT * ties the table's column order to the order of the recount above.
constexpr std::string_view kAlbumSumsKept = "SELECT * FROM album_track_sums ORDER BY 1, 2";

// NULL, 0 and 12000 all land in year 0, and a track without an album counts under ''.
constexpr std::string_view kYearSumsFromTracks =
    "SELECT CASE WHEN year BETWEEN 1 AND 9999 THEN year ELSE 0 END, COALESCE(album_id, ''), library_id, COUNT(*)"
    " FROM track WHERE is_available = 1 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";
constexpr std::string_view kYearSumsKept = "SELECT * FROM year_album_sums ORDER BY 1, 2, 3";

// A track without an album is a group of its own under its own id; the flag in the second column
// keeps track 5 apart from album 5. DISTINCT counts a track once when an artist has two roles on
// it.
constexpr std::string_view kArtistSumsFromTracks =
    "SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id), ta.artist_id, COUNT(DISTINCT t.id)\n"
    "FROM track t JOIN track_artist ta ON ta.track_id = t.id\n"
    "WHERE t.is_available = 1\n"
    "GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4";
constexpr std::string_view kArtistSumsKept =
    "SELECT library_id, has_album, group_id, artist_id, track_count FROM artist_credit_sums ORDER BY 1, 2, 3, 4";

// COUNT(DISTINCT) skips NULL, so tracks without an album add nothing to the album count.
constexpr std::string_view kArtistTotalsFromTracks =
    "SELECT ta.artist_id, COUNT(DISTINCT t.id), COUNT(DISTINCT t.album_id)\n"
    "FROM track t JOIN track_artist ta ON ta.track_id = t.id\n"
    "WHERE t.is_available = 1\n"
    "GROUP BY 1 ORDER BY 1";
constexpr std::string_view kArtistTotalsKept =
    "SELECT artist_id, track_count, album_count FROM artist_credit_totals ORDER BY 1";

constexpr std::string_view kGenreSumsFromTracks =
    "SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id), tg.genre_id, COUNT(*)\n"
    "FROM track t JOIN track_genre tg ON tg.track_id = t.id\n"
    "WHERE t.is_available = 1\n"
    "GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4";
constexpr std::string_view kGenreSumsKept =
    "SELECT library_id, has_album, group_id, genre_id, track_count FROM genre_track_sums ORDER BY 1, 2, 3, 4";

struct SumsTable {
    std::string_view name;
    std::string_view kept;
    std::string_view from_tracks;
};

// The names serve only the failure message; the queries carry their own table names.
inline constexpr std::array<SumsTable, 5> kSumsTables{{
    {"album_track_sums", kAlbumSumsKept, kAlbumSumsFromTracks},
    {"year_album_sums", kYearSumsKept, kYearSumsFromTracks},
    {"artist_credit_sums", kArtistSumsKept, kArtistSumsFromTracks},
    {"artist_credit_totals", kArtistTotalsKept, kArtistTotalsFromTracks},
    {"genre_track_sums", kGenreSumsKept, kGenreSumsFromTracks},
}};

// Each row as text, every value tagged with its type, so 1 and '1' and 1.0 differ.
inline std::vector<std::string> typed_rows(db::SqliteConnection& conn, std::string_view sql) {
    std::vector<std::string> rows;
    auto stmt = conn.prepare(sql);
    EXPECT_TRUE(stmt) << sql << ": " << stmt.error().message;
    // Two failed queries would both give an empty list and compare equal; the expectation above
    // has already failed the test by then.
    if (!stmt) return rows;
    for (;;) {
        auto more = stmt->step();
        EXPECT_TRUE(more) << sql << ": " << more.error().message;
        // Ends on an error as well as after the last row, handing back what was read so far.
        if (!more || !*more) return rows;
        std::string row;
        for (int c = 0; c < stmt->column_count(); ++c) {
            if (c > 0) row += " | ";
            // A finished row reads like "i1 | null | t'a'".
            if (stmt->column_is_null(c)) row += "null";
            else if (stmt->column_type(c) == db::SqliteStatement::ColumnType::Integer) row += "i" + std::to_string(stmt->column_int64(c));
            else if (stmt->column_type(c) == db::SqliteStatement::ColumnType::Real) row += "f" + std::to_string(stmt->column_double(c));
            else row += "t'" + stmt->column_text(c).value_or("") + "'";
        }
        rows.push_back(std::move(row));
    }
}

// Every sums table answers what its count from scratch answers.
inline void expect_every_sum_a_recount(db::SqliteConnection& conn, const std::string& after) {
    for (const SumsTable& table : kSumsTables)
        EXPECT_EQ(typed_rows(conn, table.kept), typed_rows(conn, table.from_tracks)) << table.name << " after: " << after;
}

}  // namespace larkspin::library::sums_recounts

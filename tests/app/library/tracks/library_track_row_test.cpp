// Reading unified listing rows by column name from a real statement: every
// column in any position, NULLs for the optional ones, and the decoding errors
// that name the column.
#include "app/library/tracks/library_track_row.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/db/sqlite.hpp"

namespace larkspin::library {
namespace {

// The columns in an order unlike the record's, two rows.
constexpr std::string_view kRows = R"(
SELECT rating, artwork_format, artwork_hash, added_at, file_size, file_path, musical_key, codec, channels,
       bit_depth, sample_rate, bitrate, year, disc_number, track_number, duration_ms, artist_ids, artist_name,
       artist_id, album_title, album_id, title, library_id, id, source
FROM (SELECT 5 AS rating, 'jpg' AS artwork_format, 'abc' AS artwork_hash, 1700 AS added_at, 999 AS file_size,
             '/m/a.flac' AS file_path, '8A' AS musical_key, 'flac' AS codec, 2 AS channels, 24 AS bit_depth,
             96000 AS sample_rate, 2304 AS bitrate, 1999 AS year, 1 AS disc_number, 3 AS track_number,
             181000 AS duration_ms, '4,9' AS artist_ids, 'A, B' AS artist_name, '4' AS artist_id,
             'Album' AS album_title, '7' AS album_id, 'Song' AS title, 1 AS library_id, '12' AS id,
             'local' AS source, 1 AS n
      UNION ALL
      SELECT NULL, NULL, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL,
             NULL, NULL, NULL, 'Remote', NULL, 'srv-1', 'remote', 2)
ORDER BY n)";

// Runs the query on an in-memory database without tables, since the rows are literals. The helper
// column n only fixes which row comes first and is not selected.
TEST(LibraryTrackEntry, ReadsEveryColumnByNameWithFlagsFalse) {
    auto conn = db::SqliteConnection::open(":memory:");
    ASSERT_TRUE(conn);
    auto stmt = (*conn)->prepare(kRows);
    ASSERT_TRUE(stmt);
    const auto rows = read_library_track_rows(*stmt);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);

    // Filled by position: the inner braces hold the artwork hash, format and the two flags, then
    // the other fields follow in the record's own order, not the query's.
    LibraryTrackEntry local{{"abc", "jpg", false, false}, "local", "12", 1, "Song", "7", "Album", "4", "A, B", "4,9",
                          181000, 3, 1, 1999, 2304, 96000, 24, 2, "flac", "8A", "/m/a.flac", 999, 1700, 5};
    EXPECT_EQ((*rows)[0], local);
    // Starting from a default record checks that NULL columns come out as the defaults. The
    // duration is selected as 0 and not set here, so the default has to equal that too.
    LibraryTrackEntry remote;
    remote.source = "remote";
    remote.id = "srv-1";
    remote.title = "Remote";
    remote.added_at = 5;
    EXPECT_EQ((*rows)[1], remote);
}

TEST(LibraryTrackEntry, AMissingOrMistypedColumnFailsNamingIt) {
    struct Case {
        std::string sql;
        std::string message;
    };
    // Holds a valid value for each column but rating, so every case below decides how its rating
    // looks or leaves it out.
    const std::string all_but_rating =
        "'local' AS source, '1' AS id, NULL AS library_id, 't' AS title, NULL AS album_id, NULL AS album_title,"
        " NULL AS artist_id, NULL AS artist_name, NULL AS artist_ids, 1 AS duration_ms, NULL AS track_number,"
        " NULL AS disc_number, NULL AS year, NULL AS bitrate, NULL AS sample_rate, NULL AS bit_depth,"
        " NULL AS channels, NULL AS codec, NULL AS musical_key, NULL AS file_path, NULL AS file_size,"
        " 2 AS added_at, NULL AS artwork_hash, NULL AS artwork_format";
    // Swaps one literal for NULL: for duration_ms, "1 AS duration_ms" becomes "NULL AS
    // duration_ms". The value passed has to match the text above exactly, because a failed find
    // would make replace throw.
    const auto with_null = [&](const std::string& column, const std::string& value) {
        std::string sql = "SELECT " + all_but_rating + ", NULL AS rating";
        sql.replace(sql.find(value + " AS " + column), value.size(), "NULL");
        return sql;
    };
    // The literals have no declared column type, so SQLite hands over 'five' as TEXT and 1.5 as
    // REAL unconverted. In the last case the first row is good and the second is not: names come
    // from the first SELECT, so 1.5 falls under rating, and one bad row fails the whole read.
    const Case cases[] = {
        {with_null("duration_ms", "1"), "error decoding column \"duration_ms\": unexpected null"},
        {with_null("added_at", "2"), "error decoding column \"added_at\": unexpected null"},
        {"SELECT " + all_but_rating, "error decoding column \"rating\": no such column in the result"},
        {"SELECT " + all_but_rating + ", 'five' AS rating",
         "error decoding column \"rating\": mismatched types; expected INTEGER, found TEXT"},
        {"SELECT " + all_but_rating + ", NULL AS rating UNION ALL SELECT " + all_but_rating + ", 1.5",
         "error decoding column \"rating\": mismatched types; expected INTEGER, found REAL"},
    };
    auto conn = db::SqliteConnection::open(":memory:");
    ASSERT_TRUE(conn);
    for (const auto& c : cases) {
        auto stmt = (*conn)->prepare(c.sql);
        // Each statement is valid SQL, even the one without a rating; the error has to come from
        // reading the rows.
        ASSERT_TRUE(stmt) << c.sql;
        const auto rows = read_library_track_rows(*stmt);
        ASSERT_FALSE(rows) << c.sql;
        EXPECT_EQ(rows.error().message, c.message);
        EXPECT_EQ(rows.error().kind, DatabaseError::Kind::Decode);
    }
}

}  // namespace
}  // namespace larkspin::library

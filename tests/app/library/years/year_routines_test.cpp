// The year cover pick and the quality list routines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/library/quality/quality_rows.hpp"
#include "app/library/years/top_album.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library {
namespace {

// Fills in just the three values the pick is tested on, the track id, the album and the artwork
// hash; the rest of the track keeps its defaults.
TrackDto year_track(std::int64_t id, std::optional<std::int64_t> album, std::optional<std::string> hash) {
    TrackDto t;
    t.id = id;
    t.album_id = album;
    t.artwork_hash = std::move(hash);
    return t;
}

TEST(TopAlbumTrack, MostTracksThenSmallerAlbumIdThenFirstInList) {
    struct Case {
        const char* name;
        std::vector<TrackDto> tracks;
        std::optional<std::int64_t> picked;  // track id
    };
    // The expected value is a track id, not an album id. In the first case albums 9 and 4 have
    // three tracks each, so the smaller id 4 wins, and its first track in the list is track 4. In
    // the second, album 9 has three tracks but none with artwork, so album 5 wins with a single
    // one.
    const std::vector<Case> cases = {
        {"tie goes to the smaller album id",
         {year_track(1, 9, "h"), year_track(2, 9, "h"), year_track(3, 9, "h"), year_track(4, 4, "h"),
          year_track(5, 4, "h"), year_track(6, 4, "h")},
         4},
        {"tracks without artwork do not decide",
         {year_track(1, 9, std::nullopt), year_track(2, 9, std::nullopt), year_track(3, 9, std::nullopt),
          year_track(4, 5, "h")},
         4},
        {"no album, no pick", {year_track(1, std::nullopt, "h")}, std::nullopt},
        {"most tracks wins", {year_track(1, 2, "h"), year_track(2, 8, "h"), year_track(3, 8, "h")}, 2},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A null result means no pick; it is turned into an empty optional so that one comparison
        // covers both outcomes.
        const TrackDto* got = years::top_album_track(c.tracks);
        EXPECT_EQ(got ? std::optional<std::int64_t>(got->id) : std::nullopt, c.picked) << c.name;
    }
}

TEST(QualityRoutines, VerdictRankExpression) {
    // The expression reads q.verdict, so a statement that embeds it needs a table or alias called
    // q. Unknown verdicts get 7 and sort after the named ones.
    EXPECT_EQ(quality::verdict_rank_sql(),
              "CASE q.verdict WHEN 'lossy_source' THEN 0 WHEN 'upsampled' THEN 1 WHEN 'silent' THEN 2 WHEN 'pending' "
              "THEN 3 WHEN 'consistent' THEN 4 WHEN 'lossy' THEN 5 WHEN 'not_measured' THEN 6 ELSE 7 END");
}

TEST(QualityRoutines, ReadsATrackRowWithItsCoverPath) {
    auto conn = db::SqliteConnection::open(":memory:");
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->exec("CREATE TABLE q (verdict TEXT); INSERT INTO q VALUES ('upsampled'), ('odd')"));
    // The verdicts sort by the expression.
    auto ranked = (*conn)->prepare("SELECT " + quality::verdict_rank_sql() + " FROM q ORDER BY 1");
    ASSERT_TRUE(ranked);
    ASSERT_TRUE(*ranked->step());
    // 'upsampled' ranks 1 and 'odd' falls to the ELSE branch with 7, so the ascending order puts 1
    // first.
    EXPECT_EQ(ranked->column_int64(0), 1);

    // Steps to the first row and reads it. The checks inside are EXPECT, because a gtest ASSERT
    // returns without a value and cannot be used in a lambda that returns one.
    const auto read = [&](const std::string& select) {
        auto stmt = (*conn)->prepare(select);
        EXPECT_TRUE(stmt) << select;
        EXPECT_TRUE(stmt && *stmt->step());
        return quality::read_track_row(*stmt, "/art");
    };
    const std::string columns = "7 AS id, 'T' AS title, NULL AS artist_name, 'A' AS album_title, 'flac' AS codec,"
                                " 24 AS bit_depth, 96000 AS sample_rate, NULL AS bitrate, 23500.5 AS cutoff_hz, 'upsampled' AS verdict";
    auto full = read("SELECT 'abc' AS artwork_hash, 'png' AS artwork_format, " + columns);
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(*full, (quality::QualityTrack{7, "T", std::nullopt, "A", "flac", 24, 96000, std::nullopt,
                                            "/art/abc.png", std::nullopt, std::nullopt, 23500.5, "upsampled"}));
    // A hash without a format cannot name a file, so the path stays empty while the row itself
    // still reads.
    auto no_format = read("SELECT 'abc' AS artwork_hash, NULL AS artwork_format, " + columns);
    ASSERT_TRUE(no_format);
    EXPECT_FALSE(no_format->artwork_path.has_value());
    // The select has an id but no title column, and the error has to name that column.
    auto missing = read("SELECT NULL AS artwork_hash, NULL AS artwork_format, 7 AS id");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("title"), std::string::npos) << missing.error().message;
    // Cutting the shared columns at 'T' removes their leading "7 AS id", so the text 'x' is the
    // sole id. Reading it must fail rather than take SQLite's conversion of such text to 0.
    auto mistyped = read("SELECT NULL AS artwork_hash, NULL AS artwork_format, 'x' AS id, " +
                         columns.substr(columns.find("'T'")));
    EXPECT_FALSE(mistyped);
}

}  // namespace
}  // namespace larkspin::library

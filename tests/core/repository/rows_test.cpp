/*
 * Tests the row readers on rows made of literal values, so each test decides the names, order,
 * types and NULLs of the columns without any table. A helper prepares the SELECT and steps to its
 * single row, and the reader then finds its columns by name. Failing rows check that a required
 * column which is NULL, missing or of the wrong type is refused, in several cases with its name in
 * the message.
 */
#include <gtest/gtest.h>

#include "core/db/row.hpp"
#include "core/repository/recent_plays.hpp"
#include "core/repository/rows.hpp"
#include "core/repository/track_dto.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

class Rows : public ::testing::Test {
protected:
    void SetUp() override {
        // A new file without migrations is enough, because the statements read from no table.
        auto opened = db::SqliteConnection::open(dir.path() / "rows.db");
        ASSERT_TRUE(opened);
        conn = std::move(*opened);
    }
    // The statement comes back already standing on its row, ready for a reader. It depends on
    // conn, which as a fixture member outlives the statements in a test body.
    db::SqliteStatement row(std::string_view sql) {
        auto stmt = conn->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().message;
        EXPECT_TRUE(*stmt->step());
        return std::move(*stmt);
    }
    // Declared before conn, so the connection is closed before the folder object goes.
    test::TempDir dir;
    std::unique_ptr<db::SqliteConnection> conn;
};

TEST_F(Rows, RecentPlayReadsByNameAndRefusesNullText) {
    // The columns stand in another order than in the selects below, and one more is added that the
    // reader must ignore.
    auto reordered = row(
        "SELECT '/a.flac' AS file_path, NULL AS artwork_format, NULL AS artwork_hash, 99 AS played_at, 5 AS duration_ms,"
        " NULL AS album_title, NULL AS album_id, NULL AS artist_ids, NULL AS artist_name, NULL AS artist_id,"
        " 'Song' AS title, 7 AS track_id, 'extra' AS unused");
    auto play = RecentPlay::from_row(reordered);
    ASSERT_TRUE(play) << play.error().message;
    // Compared by position: 5 is duration_ms and 99 is played_at, so mixing up these two integers
    // would show.
    EXPECT_EQ(*play, (RecentPlay{7, "Song", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5, 99,
                                 std::nullopt, std::nullopt, "/a.flac"}));
    // Each row spoils one column, title in the first and file_path in the second. The other NULLs
    // are the same ones accepted above, so they can't be the cause.
    for (const char* sql : {
             "SELECT 7 AS track_id, NULL AS title, NULL AS artist_id, NULL AS artist_name, NULL AS artist_ids,"
             " NULL AS album_id, NULL AS album_title, 5 AS duration_ms, 99 AS played_at, NULL AS artwork_hash,"
             " NULL AS artwork_format, '/a' AS file_path",
             "SELECT 7 AS track_id, 't' AS title, NULL AS artist_id, NULL AS artist_name, NULL AS artist_ids,"
             " NULL AS album_id, NULL AS album_title, 5 AS duration_ms, 99 AS played_at, NULL AS artwork_hash,"
             " NULL AS artwork_format, NULL AS file_path"}) {
        auto bad = row(sql);
        EXPECT_FALSE(RecentPlay::from_row(bad));
    }
}

TEST_F(Rows, NamedRowsTakeColumnsInAnyOrderAndFailOnRequiredNulls) {
    auto picture = row("SELECT 'h' AS picture_hash, 1 AS extra, 42 AS deezer_id");
    EXPECT_EQ(db::read_row<ArtistPictureRow>(picture)->deezer_id, 42);
    // deezer_id is valid here, so the refusal can come only from the NULL hash, and the message
    // has to name it.
    auto no_hash = row("SELECT 42 AS deezer_id, NULL AS picture_hash");
    auto failed = db::read_row<ArtistPictureRow>(no_hash);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("picture_hash"), std::string::npos);

    auto listening = row("SELECT 3 AS artist_id, 1000 AS listened_ms, NULL AS median_bpm, 0.5 AS mean_energy, NULL AS deezer_id");
    auto l = db::read_row<ArtistListeningRow>(listening);
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->median_bpm);
    EXPECT_DOUBLE_EQ(*l->mean_energy, 0.5);

    // The weight column is absent rather than NULL, and that fails in the same way.
    auto no_weight = row("SELECT 1 AS artist_id, 'n' AS name, NULL AS mbid, NULL AS checked_at");
    auto radar = db::read_row<RadarArtistRow>(no_weight);
    ASSERT_FALSE(radar);
    EXPECT_NE(radar.error().message.find("weight"), std::string::npos);

    // The NULLs in the types and the cover hash must be accepted, which makes these columns
    // optional.
    auto release = row(
        "SELECT 'r1' AS id, 2 AS artist_id, 'A' AS artist_name, 'T' AS title, 'A' AS artist_credit,"
        " '2024-01-01' AS first_release_date, NULL AS primary_type, NULL AS secondary_types, NULL AS cover_hash,"
        " 10 AS discovered_at");
    EXPECT_TRUE(db::read_row<RadarReleaseRow>(release));
    auto track = row("SELECT 1 AS track_id, 2 AS artist_id, 't' AS title, NULL AS album_id, NULL AS album_title,"
                     " NULL AS disc_number, 4 AS track_number");
    EXPECT_EQ(db::read_row<RadarTrackRow>(track)->track_number, 4);
    // One row serves three readers: each takes the columns it knows and passes over the rest, and
    // reading leaves the statement where it is.
    auto counts = row("SELECT 5 AS track_count, 9 AS album_id, 1 AS track_id, 2 AS play_count, 3 AS artist_id");
    EXPECT_EQ(db::read_row<AlbumTrackCountRow>(counts)->track_count, 5);
    EXPECT_EQ(db::read_row<ArtistTopTrackRow>(counts)->play_count, 2);
    EXPECT_EQ(db::read_row<TrackPlayCountRow>(counts)->track_id, 1);
}

TEST_F(Rows, TrackRowNamesTheColumnThatFails) {
    // The text 'long' stands where a number belongs. SQLite's own integer access would turn it
    // into 0 without an error, so the reader has to check the stored type to refuse it.
    auto wrong_type = row(
        "SELECT 1 AS id, 1 AS library_id, 't' AS title, NULL AS album_id, NULL AS album_title, NULL AS artist_id,"
        " NULL AS artist_name, NULL AS artist_ids, 'long' AS duration_ms, NULL AS track_number, NULL AS disc_number,"
        " NULL AS year, NULL AS bitrate, NULL AS sample_rate, NULL AS channels, NULL AS bit_depth, NULL AS codec,"
        " NULL AS musical_key, '/p' AS file_path, 1 AS file_size, 1 AS added_at, NULL AS artwork_hash,"
        " NULL AS artwork_format, NULL AS rating");
    auto failed = TrackDto::from_row(wrong_type);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().to_string().find("duration_ms"), std::string::npos);
}

}  // namespace
}  // namespace larkspin

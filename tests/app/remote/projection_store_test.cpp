// The track cache's merge rules, the dangling-track query and re-keying of rows
// made here, on a real profile database.
#include "app/remote/projection_store.hpp"

#include <gtest/gtest.h>

#include "core/base/clock.hpp"
#include "projection_fixture.hpp"

namespace larkspin::test {
namespace {

using remote::SongItem;
namespace projection = remote::projection;

// cache commits one sighting and track reads the row back through the sqlite3 program, so
// expectations see committed columns rather than what the writer returned. A failed assertion
// inside in_tx leaves only that helper: the test body goes on and the next expectation fails as
// well.
class ProjectionStoreTest : public ProjectionTest {
protected:
    void cache(std::string_view json) {
        const auto song = parse<SongItem>(json);
        in_tx([&](db::SqliteConnection& tx) { return projection::cache_song(tx, song); });
    }
    // Columns come back joined by bars. An SQL NULL prints as the word NULL and an empty string as
    // nothing, so `0|` means a zero followed by an empty text, not a missing value.
    std::string track(std::string_view columns) const {
        return sql("SELECT " + std::string(columns) + " FROM remote_track WHERE remote_id = 't1'");
    }
};

TEST_F(ProjectionStoreTest, SparserSightingsNeverEraseWhatARicherOneStored) {
    // No title is sent, yet the column holds an empty string and not NULL. sort_artist is derived
    // from the artist: `Émile Ö.` loses its accents, capitals and final period and becomes `emile
    // o`.
    cache(R"({"id":"t1","artist":"Émile Ö.","album":"The Album","duration_ms":200000,"size":10})");
    EXPECT_EQ(track("title, artist, sort_artist, album, duration_ms, size, in_catalogue"),
              "|Émile Ö.|emile o|The Album|200000|10|0");
    // A bare id, a shorter duration and an empty title change nothing of the description.
    cache(R"({"id":"t1","title":"","duration_ms":0})");
    EXPECT_EQ(track("title, artist, sort_artist, album, duration_ms, size"), "|Émile Ö.|emile o|The Album|200000|10");
    // This sighting has a title and a longer duration, and here its empty artist is stored too:
    // artist and sort_artist both end up empty, while 250000 replaces 200000.
    cache(R"({"id":"t1","title":"Song","artist":"","duration_ms":250000,"artist_id":"a9"})");
    EXPECT_EQ(track("title, artist, sort_artist, artist_id, duration_ms"), "Song|||a9|250000");
    // Once a title is stored, an empty one does not replace it.
    cache(R"({"id":"t1","title":""})");
    EXPECT_EQ(track("title"), "Song");
}

TEST_F(ProjectionStoreTest, NegativeDurationStoresZero) {
    // The column has no negative durations: -5 is stored as 0, and the record is still accepted.
    cache(R"({"id":"t1","duration_ms":-5})");
    EXPECT_EQ(track("duration_ms, title"), "0|");
}

TEST_F(ProjectionStoreTest, ClipHasThreeStates) {
    struct Step {
        std::string_view json;
        std::string_view expected;  // has_clip|clip_format|clip_byte_size
    };
    // All steps write the same row, so their order matters. An absent clip and the non-object
    // `true` keep 1|mp4|1234 from the first step; null clears all three columns; an empty object
    // says there is a clip but nothing about it. In the last step 12.5 is no integer, so the size
    // becomes NULL while the format is kept.
    const Step steps[] = {
        {R"({"id":"t1","clip":{"format":"mp4","byte_size":1234}})", "1|mp4|1234"},
        {R"({"id":"t1"})", "1|mp4|1234"},
        {R"({"id":"t1","clip":true})", "1|mp4|1234"},
        {R"({"id":"t1","clip":null})", "0|NULL|NULL"},
        {R"({"id":"t1","clip":{}})", "1|NULL|NULL"},
        {R"({"id":"t1","clip":{"format":"webm","byte_size":12.5}})", "1|webm|NULL"},
    };
    for (const auto& step : steps) {
        cache(step.json);
        EXPECT_EQ(track("has_clip, clip_format, clip_byte_size"), step.expected) << step.json;
    }
}

TEST_F(ProjectionStoreTest, CatalogueFlagSurvivesAndCachedAtMovesEveryTime) {
    clock::ScopedTestClock clock(1'000);
    cache(R"({"id":"t1","title":"Song"})");
    // Set by hand, since caching a song inserts the row with 0. The second sighting must leave
    // this 1 alone although it rewrites the row's cached_at from 1000 to 2000 for identical JSON.
    put("UPDATE remote_track SET in_catalogue = 1");
    clock.set(2'000);
    cache(R"({"id":"t1","title":"Song"})");
    EXPECT_EQ(track("in_catalogue, cached_at"), "1|2000");
}

TEST_F(ProjectionStoreTest, DanglingIdsAreDistinctAndLeaveOnceCached) {
    // map runs the check only on success and leaves a result without a value; in_tx then asserts
    // that the query itself did not fail.
    in_tx([](db::SqliteConnection& tx) { return projection::dangling_track_ids(tx).map([](auto ids) {
        EXPECT_TRUE(ids.empty());
    }); });
    put("INSERT INTO remote_playlist (remote_id, name) VALUES ('p1', ''), ('p2', '')");
    // The id x is named three times by playlists and once by the queue, but must be reported once.
    // y, z and w each come from a single place, so losing the playlist, queue or share part of the
    // query shows up as a missing letter.
    put("INSERT INTO remote_playlist_track VALUES ('p1', 0, 'x'), ('p1', 1, 'x'), ('p2', 0, 'x'), ('p2', 1, 'y')");
    put("INSERT INTO remote_queue_track VALUES (0, 'x'), (1, 'z')");
    put("INSERT INTO remote_share (remote_id) VALUES ('s1')");
    put("INSERT INTO remote_share_track VALUES ('s1', 0, 'w')");
    // Sorted before comparing, so the test does not depend on the order in which the query returns
    // the ids.
    auto ids = [&] {
        std::vector<std::string> out;
        in_tx([&](db::SqliteConnection& tx) { return projection::dangling_track_ids(tx).map([&](auto v) { out = v; }); });
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"w", "x", "y", "z"}));
    // A row with nothing but its id is enough to stop x from dangling.
    cache(R"({"id":"x"})");
    EXPECT_EQ(ids(), (std::vector<std::string>{"w", "y", "z"}));
}

// The ids are read by column name: a stored id of another type fails the query
// rather than reading as an empty id that the backfill would then ask for.
TEST_F(ProjectionStoreTest, ADanglingIdOfAnotherTypeFailsTheQuery) {
    put("INSERT INTO remote_playlist (remote_id, name) VALUES ('p1', '')");
    // SQLite does not convert a blob to the column's declared type, so the id really is stored as
    // a blob.
    put("INSERT INTO remote_playlist_track VALUES ('p1', 0, CAST('x' AS BLOB))");
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    // A plain pooled connection instead of in_tx, because in_tx would assert that the query
    // succeeds.
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    auto ids = projection::dangling_track_ids(**conn);
    ASSERT_FALSE(ids);
    EXPECT_NE(ids.error().to_string().find("track_remote_id"), std::string::npos) << ids.error().to_string();
}

TEST_F(ProjectionStoreTest, RekeyMovesTheRowAndItsTracksToTheServerId) {
    put("INSERT INTO remote_playlist (remote_id, name, comment) VALUES ('local:a', 'Mine', 'c')");
    put("INSERT INTO remote_playlist_track VALUES ('local:a', 0, 't1'), ('local:a', 1, 't2')");
    // The journal may name the playlist before the creation's answer arrives.
    put("INSERT INTO remote_playlist (remote_id, name) VALUES ('srv-1', 'stale')");
    put("INSERT INTO remote_playlist_track VALUES ('srv-1', 0, 'old')");
    // The first share is re-keyed without a new url and must keep its own; the second gets one
    // that replaces the old.
    put("INSERT INTO remote_share (remote_id, url, visit_count) VALUES ('local:s', 'https://keep', 2), "
        "('local:t', 'https://old', 0)");
    put("INSERT INTO remote_share_track VALUES ('local:s', 0, 't1')");
    // The three re-keyings share one transaction, and and_then skips the rest after a failure, so
    // in_tx reports the first error and commits nothing.
    in_tx([](db::SqliteConnection& tx) {
        return projection::rekey_playlist(tx, "local:a", "srv-1").and_then([&] {
            return projection::rekey_share(tx, "local:s", "srv-s", std::nullopt);
        }).and_then([&] { return projection::rekey_share(tx, "local:t", "srv-t", std::string("https://new")); });
    });
    EXPECT_EQ(sql("SELECT remote_id, name, comment FROM remote_playlist"), "srv-1|Mine|c");
    // The track stored under the server id before the re-keying is gone, not merged: only the two
    // tracks of the local playlist remain, at their old positions.
    EXPECT_EQ(sql("SELECT playlist_remote_id, position, track_remote_id FROM remote_playlist_track ORDER BY position"),
              "srv-1|0|t1\nsrv-1|1|t2");
    EXPECT_EQ(sql("SELECT remote_id, url, visit_count FROM remote_share ORDER BY remote_id"),
              "srv-s|https://keep|2\nsrv-t|https://new|0");
    EXPECT_EQ(sql("SELECT share_remote_id, track_remote_id FROM remote_share_track"), "srv-s|t1");
}

}  // namespace
}  // namespace larkspin::test

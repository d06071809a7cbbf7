// The snapshot's replacement of the projection on a real profile database: what
// it empties, what survives (placeholders, the track cache, the outbound queue)
// and how its entries are written.
#include <gtest/gtest.h>

#include "app/remote/snapshot.hpp"
#include "projection_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

using remote::SyncSnapshot;
namespace projection = remote::projection;

// Seeds a profile database with local and server rows, replaces the projection from a JSON
// snapshot and reads the tables back as text. Each test starts from the rows of SetUp, calls
// replace() once and checks the result through sql(). replace() commits only when the replacement
// succeeded, so a refused snapshot has to leave the seeded rows as they were. The expected strings
// join columns with '|' and rows with a newline, and show an SQL null as NULL.
class SnapshotReplaceTest : public ProjectionTest {
protected:
    void SetUp() override {
        ProjectionTest::SetUp();
        // 'Local:x' differs from the placeholder prefix only in case. It counts as the server's,
        // so an empty snapshot removes it together with 'gone'.
        put("INSERT INTO remote_playlist (remote_id, name) VALUES ('local:9f', 'Offline'), ('gone', 'Old'), "
            "('Local:x', 'Upper')");
        // Track 'a' sits both in the playlist that stays and in one that goes, so the entries have
        // to be deleted by playlist id and not by track.
        put("INSERT INTO remote_playlist_track VALUES ('local:9f', 0, 'a'), ('local:9f', 1, 'b'), "
            "('local:9f', 2, 'c'), ('gone', 0, 'a')");
        put("INSERT INTO remote_share (remote_id, url) VALUES ('local:s', 'https://mine'), ('old-share', NULL)");
        put("INSERT INTO remote_share_track VALUES ('local:s', 0, 'a'), ('old-share', 0, 'a')");
        put("INSERT INTO remote_favorite VALUES ('track', 'a', 1)");
        put("INSERT INTO remote_rating VALUES ('track', 'a', 2, 1)");
        put("INSERT INTO remote_history VALUES ('a', 1, 1)");
        put("INSERT INTO remote_queue (id, updated_at) VALUES (1, 1)");
        put("INSERT INTO remote_queue_track VALUES (0, 'a')");
        put("INSERT INTO remote_track (remote_id, title, cached_at, in_catalogue) VALUES ('kept', 'K', 1, 1)");
        put("INSERT INTO remote_mutation (operation_id, kind, payload, created_at) VALUES ('op', 'k', '{}', 1)");
    }
    tl::expected<void, AppError> replace(std::string_view json) {
        const auto snapshot = parse<SyncSnapshot>(json);
        auto pool = state->profile_pool();
        auto tx = state::profile_setting_write_lock(**pool);
        if (!tx) return tl::unexpected(tx.error());
        auto done = projection::replace_with_snapshot(**tx, snapshot);
        // A failed replacement skips the commit, and the transaction is dropped with its changes.
        // The test with the doubled id relies on this to find the old rows again.
        if (done) (void)tx->commit();
        return done;
    }
};

TEST_F(SnapshotReplaceTest, AnEmptyAccountLeavesOnlyPlaceholdersAndCaches) {
    ASSERT_TRUE(replace(R"({"cursor":7})"));
    EXPECT_EQ(sql("SELECT remote_id, name FROM remote_playlist"), "local:9f|Offline");
    EXPECT_EQ(sql("SELECT group_concat(track_remote_id) FROM remote_playlist_track"), "a,b,c");
    EXPECT_EQ(sql("SELECT remote_id, url FROM remote_share"), "local:s|https://mine");
    EXPECT_EQ(sql("SELECT share_remote_id FROM remote_share_track"), "local:s");
    // A count cannot be negative, so a sum of 0 proves that each of the five tables is empty.
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_favorite) + (SELECT count(*) FROM remote_rating)"
                  " + (SELECT count(*) FROM remote_history) + (SELECT count(*) FROM remote_queue)"
                  " + (SELECT count(*) FROM remote_queue_track)"),
              "0");
    // The snapshot does not name 'kept', yet the row and its in_catalogue flag stay: the cache is
    // not rebuilt from the snapshot.
    EXPECT_EQ(sql("SELECT remote_id, in_catalogue FROM remote_track"), "kept|1");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "1");
}

TEST_F(SnapshotReplaceTest, EntriesAreWrittenWithTheirRules) {
    // The log capture is shared by the whole process, so the test compares with a count taken
    // beforehand instead of expecting exactly 1.
    const std::size_t skipped_before =
        LogCapture::instance().count("snapshot playlist skipped: its identifier is in the local namespace");
    ASSERT_TRUE(replace(R"({"cursor":9,
        "playlists":[{"id":"p1","name":"Road","comment":"c","public":true,"created_at":3,
                      "songs":[{"id":"s1","title":"One"},{"id":"s1","title":"One"},{"id":"s2"}]},
                     {"id":"local:9f","name":"Hijack","songs":[{"id":"zz"}]},
                     {"id":"Local:x","name":"Server's"}],
        "favorites":[{"entity_type":"album","entity_id":"al","starred_at":5},
                     {"entity_type":"album","entity_id":"al","starred_at":6}],
        "ratings":[{"entity_type":"track","entity_id":"r0","rating":0,"updated_at":1},
                   {"entity_type":"track","entity_id":"r-","rating":-2,"updated_at":1},
                   {"entity_type":"track","entity_id":"r9","rating":9,"updated_at":1},
                   {"entity_type":"track","entity_id":"r1","rating":1,"updated_at":2}],
        "history":[{"track_id":"s1","played_at":10,"submission":true},{"track_id":"s1","played_at":10}],
        "queue":{"songs":[{"id":"s2","title":"Two"}],"current":"s2","position_ms":-40,"updated_at":8},
        "shares":[{"id":"sh","track_ids":["s1","x"],"visit_count":-1,"url":"https://pub","expires_at":99}]})"));
    // 'Local:x' now carries the server's name, while 'local:9f' keeps 'Offline' although the
    // snapshot offers 'Hijack' for it. An absent "public" is stored as 0, an absent comment or
    // time as NULL.
    EXPECT_EQ(sql("SELECT remote_id, name, comment, is_public, created_at, updated_at FROM remote_playlist "
                  "ORDER BY remote_id"),
              "Local:x|Server's|NULL|0|NULL|NULL\nlocal:9f|Offline|NULL|0|NULL|NULL\np1|Road|c|1|3|NULL");
    // A song listed twice keeps both places, numbered from 0. The inner query sorts first so that
    // group_concat meets the rows by position.
    EXPECT_EQ(sql("SELECT group_concat(track_remote_id || '@' || position) FROM "
                  "(SELECT * FROM remote_playlist_track WHERE playlist_remote_id = 'p1' ORDER BY position)"),
              "s1@0,s1@1,s2@2");
    EXPECT_EQ(LogCapture::instance().count("snapshot playlist skipped: its identifier is in the local namespace"),
              skipped_before + 1);
    // Skipping a playlist skips its songs too: 'zz' appears only in the refused entry and must not
    // reach the track cache.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track WHERE remote_id = 'zz'"), "0");
    // 's2' has no title in the playlist but is 'Two' in the queue, and the cache ends with the
    // title.
    EXPECT_EQ(sql("SELECT remote_id, title FROM remote_track ORDER BY remote_id"), "kept|K\ns1|One\ns2|Two");
    // The same favourite comes twice, with 5 and then 6: one row remains and the later entry wins.
    EXPECT_EQ(sql("SELECT entity_id, starred_at FROM remote_favorite"), "al|6");
    // Ratings of 0 and -2 mean no rating and leave no row, while 9 is cut to the upper limit of 5.
    EXPECT_EQ(sql("SELECT entity_id, rating FROM remote_rating ORDER BY entity_id"), "r1|1\nr9|5");
    // Two plays of one track at the same time are one row. The second entry has no "submission",
    // which reads as false, so the stored 1 becomes 0.
    EXPECT_EQ(sql("SELECT track_remote_id, played_at, submission FROM remote_history"), "s1|10|0");
    // A position of -40 ms is raised to 0.
    EXPECT_EQ(sql("SELECT current_remote_id, position_ms, changed_by, updated_at FROM remote_queue"), "s2|0|NULL|8");
    EXPECT_EQ(sql("SELECT position, track_remote_id FROM remote_queue_track"), "0|s2");
    // A visit count of -1 is stored as 0. The url is written as it was handed over; the pass tests
    // show it sealed.
    EXPECT_EQ(sql("SELECT remote_id, expires_at, visit_count, url, updated_at FROM remote_share ORDER BY remote_id"),
              "local:s|NULL|0|https://mine|NULL\nsh|99|0|https://pub|NULL");
    // 'x' has no row in the track cache, and the share lists it all the same.
    EXPECT_EQ(sql("SELECT group_concat(track_remote_id) FROM remote_share_track WHERE share_remote_id = 'sh'"), "s1,x");
}

TEST_F(SnapshotReplaceTest, AQueueWithoutSongsStoresItsRowAlone) {
    ASSERT_TRUE(replace(R"({"cursor":1,"queue":{}})"));
    // The seeded row had updated_at 1, so the 0 shows that an empty queue object replaces the old
    // row and does not merely leave it.
    EXPECT_EQ(sql("SELECT current_remote_id, position_ms, updated_at FROM remote_queue"), "NULL|0|0");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_queue_track"), "0");
}

TEST_F(SnapshotReplaceTest, TwoPlaylistsWithOneIdFailTheWholeReplacement) {
    // Both entries use the id 'd', so the second one breaks the replacement after it has begun.
    auto failed = replace(R"({"cursor":1,"playlists":[{"id":"d","name":"a"},{"id":"d","name":"b"}]})");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().to_string().find("database error: "), std::string::npos) << failed.error().to_string();
    // The default order compares bytes, which puts the capital 'L' before the small letters.
    EXPECT_EQ(sql("SELECT remote_id FROM remote_playlist ORDER BY remote_id"), "Local:x\ngone\nlocal:9f");
    // The snapshot lists no favourites, so the seeded one is still there only because the whole
    // replacement was undone.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_favorite"), "1");
}

}  // namespace
}  // namespace larkspin::test

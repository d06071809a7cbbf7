// Journal changes applied to the projection, one at a time, on a real profile
// database: each kind's statements, the payload defaults and the placeholder guard.
#include "app/remote/projection_change.hpp"

#include <gtest/gtest.h>

#include "projection_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

using remote::SyncChange;
namespace projection = remote::projection;

// Each test feeds journal entries through apply() and compares the tables as text after them. In
// that text columns are joined by `|` and a null prints as NULL, so an empty name and a missing
// comment look different: `p||NULL|0`. Changes within one test build on the rows left by the
// earlier ones.
class ProjectionChangeTest : public ProjectionTest {
protected:
    // Applies one change given as the journal's JSON; answers the skipped flag.
    bool apply(std::string_view json) {
        const auto change = parse<SyncChange>(json);
        bool skipped = false;
        in_tx([&](db::SqliteConnection& tx) {
            // map() stores the flag and hands in_tx a result without a value. An error passes
            // through untouched and leaves `skipped` false.
            return projection::apply_change(tx, change).map([&](bool s) { skipped = s; });
        });
        return skipped;
    }
    // There is no WHERE clause, so this suits the moments when a single playlist exists.
    std::string playlist() const {
        return sql("SELECT remote_id, name, comment, is_public, created_at, updated_at FROM remote_playlist");
    }
    std::string entries() const {
        // The inner query sorts before the ids are joined. group_concat gives NULL when there are
        // no rows, which ifnull turns into an empty string.
        return sql("SELECT ifnull(group_concat(track_remote_id || '@' || position, ','), '') FROM "
                   "(SELECT * FROM remote_playlist_track ORDER BY position)");
    }
};

TEST(PayloadFields, TextAndIdListsKeepOnlyStrings) {
    const auto payload = *wire::Value::parse(R"({"s":"x","n":5,"ids":["a",5,"b",null,"a"],"no":"str"})");
    EXPECT_EQ(projection::str_field(payload, "s"), "x");
    EXPECT_EQ(projection::str_field(payload, "n"), std::nullopt);
    // Values that are not strings drop out and repeats stay. A field that is no array gives no
    // list at all, which differs from an empty one.
    EXPECT_EQ(projection::array_field(payload, "ids"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(projection::array_field(payload, "no"), std::nullopt);
    // A payload that is not an object has no fields, and reading one from it is no error.
    EXPECT_EQ(projection::str_field(*wire::Value::parse("[1]"), "s"), std::nullopt);
}

TEST_F(ProjectionChangeTest, PlaylistUpsertCreatesOnceAndUpdatesOnlyWhatItCarries) {
    EXPECT_FALSE(apply(R"({"cursor":1,"entity_type":"playlist","entity_id":"p","action":"upsert",
                          "payload":{"track_ids":["a",5,"b",null,"a"]},"changed_at":100})"));
    // A new playlist without a name gets an empty one, no comment and public off; both times come
    // from changed_at.
    EXPECT_EQ(playlist(), "p||NULL|0|100|100");
    // Positions count the ids that were kept: 5 is dropped, so "b" is at 1, not 2.
    EXPECT_EQ(entries(), "a@0,b@1,a@2");
    apply(R"({"cursor":2,"entity_type":"playlist","entity_id":"p","action":"upsert",
              "payload":{"name":"Road","comment":"c","public":true},"changed_at":200})");
    // created_at keeps its 100 while updated_at moves to 200. The payload had no track_ids, so the
    // entries stay.
    EXPECT_EQ(playlist(), "p|Road|c|1|100|200");
    EXPECT_EQ(entries(), "a@0,b@1,a@2");
    apply(R"({"cursor":3,"entity_type":"playlist","entity_id":"p","action":"upsert",
              "payload":{"comment":null,"public":"true","track_ids":[]},"changed_at":300})");
    // A null comment clears the old one, but "true" as a string is no boolean and leaves public at
    // 1. An empty track_ids is a real list and empties the playlist, unlike a missing one.
    EXPECT_EQ(playlist(), "p|Road|NULL|1|100|300");
    EXPECT_EQ(entries(), "");
    // The payload's id names the target of an upsert; a delete takes entity_id.
    apply(R"({"cursor":4,"entity_type":"playlist","entity_id":"other","action":"upsert",
              "payload":{"id":"q","name":"Q"},"changed_at":400})");
    apply(R"({"cursor":5,"entity_type":"playlist","entity_id":"p","action":"delete","payload":{"id":"q"}})");
    EXPECT_EQ(sql("SELECT remote_id FROM remote_playlist"), "q");
}

TEST_F(ProjectionChangeTest, PlaceholderIdsAreSkippedWithAWarning) {
    const std::size_t before = LogCapture::instance().count("change ignored: its identifier is in the local namespace");
    // The third change has an ordinary entity_id, "s", and is still skipped: the guard has to look
    // at the id the upsert would write to, here the payload's "local:2".
    const std::string_view changes[] = {
        R"({"cursor":1,"entity_type":"playlist","entity_id":"local:1","action":"upsert","payload":{"name":"x"}})",
        R"({"cursor":2,"entity_type":"playlist","entity_id":"local:1","action":"delete"})",
        R"({"cursor":3,"entity_type":"share","entity_id":"s","action":"upsert","payload":{"id":"local:2"}})",
        R"({"cursor":4,"entity_type":"share","entity_id":"local:3","action":"delete"})",
    };
    for (const auto json : changes) EXPECT_TRUE(apply(json)) << json;
    EXPECT_EQ(LogCapture::instance().count("change ignored: its identifier is in the local namespace"), before + 4);
    // The two counts are joined as text, so "00" means both tables are empty.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_playlist") + sql("SELECT count(*) FROM remote_share"), "00");
}

TEST_F(ProjectionChangeTest, UnknownKindsAreSkippedWithoutWriting) {
    // Kind and action must both match, letter case included: "Playlist" is unknown, and so are a
    // playlist's "create" and a queue's "delete".
    const std::string_view changes[] = {
        R"({"cursor":1,"entity_type":"track","entity_id":"t","action":"upsert"})",
        R"({"cursor":2,"entity_type":"album","entity_id":"a","action":"upsert"})",
        R"({"cursor":3,"entity_type":"playlist","entity_id":"p","action":"create","payload":{"name":"x"}})",
        R"({"cursor":4,"entity_type":"queue","entity_id":"q","action":"delete"})",
        R"({"cursor":5,"entity_type":"Playlist","entity_id":"p","action":"upsert"})",
    };
    for (const auto json : changes) EXPECT_TRUE(apply(json)) << json;
    EXPECT_EQ(sql("SELECT count(*) FROM remote_playlist") + sql("SELECT count(*) FROM remote_queue"), "00");
}

TEST_F(ProjectionChangeTest, ShareUpsertNeverTouchesLinkOrVisits) {
    // The row is put in directly so that it has a link and visits to lose. It has no created_at,
    // and the upserts below leave that NULL.
    put("INSERT INTO remote_share (remote_id, url, visit_count, expires_at) VALUES ('s', 'https://l', 4, 9)");
    const auto share = [&] { return sql("SELECT description, expires_at, visit_count, url, created_at, updated_at "
                                        "FROM remote_share"); };
    apply(R"({"cursor":1,"entity_type":"share","entity_id":"s","action":"upsert",
              "payload":{"description":"d","track_ids":["x","y"]},"changed_at":50})");
    // The payload did not mention expires_at, so the 9 stays.
    EXPECT_EQ(share(), "d|9|4|https://l|NULL|50");
    apply(R"({"cursor":2,"entity_type":"share","entity_id":"s","action":"upsert",
              "payload":{"expires_at":12.5,"description":3},"changed_at":60})");
    // Both keys are present with the wrong type, 12.5 being no integer and 3 no text, and each is
    // stored as NULL. A playlist's `public` of the wrong type keeps its old value instead.
    EXPECT_EQ(share(), "NULL|NULL|4|https://l|NULL|60");
    apply(R"({"cursor":3,"entity_type":"share","entity_id":"s","action":"upsert","payload":{"expires_at":77}})");
    EXPECT_EQ(sql("SELECT expires_at FROM remote_share"), "77");
    // The second and third changes carried no track_ids, so the list from the first still stands.
    EXPECT_EQ(sql("SELECT group_concat(track_remote_id) FROM remote_share_track"), "x,y");
    apply(R"({"cursor":4,"entity_type":"share","entity_id":"s","action":"delete"})");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_share") + sql("SELECT count(*) FROM remote_share_track"), "00");
}

TEST_F(ProjectionChangeTest, QueueKeepsItsCurrentTrackUnlessTheChangeNamesOne) {
    const auto queue = [&] { return sql("SELECT current_remote_id, position_ms, changed_by, updated_at FROM remote_queue"); };
    apply(R"({"cursor":1,"entity_type":"queue","entity_id":"q","action":"upsert",
              "payload":{"position_ms":-3,"track_ids":["a","b"]},"changed_at":10})");
    // A negative position is raised to 0.
    EXPECT_EQ(queue(), "NULL|0|NULL|10");
    apply(R"({"cursor":2,"entity_type":"queue","entity_id":"q","action":"upsert",
              "payload":{"current":"b","position_ms":4000,"client":"phone"},"changed_at":20})");
    EXPECT_EQ(queue(), "b|4000|phone|20");
    apply(R"({"cursor":3,"entity_type":"queue","entity_id":"q","action":"upsert",
              "payload":{"position_ms":1.5},"changed_at":30})");
    // Only the current track survives being left out. The position falls back to 0, here because
    // 1.5 is no integer, and the client is cleared.
    EXPECT_EQ(queue(), "b|0|NULL|30");
    EXPECT_EQ(sql("SELECT group_concat(track_remote_id) FROM remote_queue_track"), "a,b");
    apply(R"({"cursor":4,"entity_type":"queue","entity_id":"q","action":"upsert",
              "payload":{"current":null,"track_ids":["c"]},"changed_at":40})");
    // An explicit null does clear the current track, unlike a missing key.
    EXPECT_EQ(queue(), "NULL|0|NULL|40");
    EXPECT_EQ(sql("SELECT position, track_remote_id FROM remote_queue_track"), "0|c");
}

TEST_F(ProjectionChangeTest, RatingsClampAndZeroClears) {
    struct Case {
        std::string_view json;
        std::string_view expected;  // entity_type|entity_id|rating|updated_at, or "" for no row
    };
    // The rows run in order on one table, and each starts from what the last one left. 7 is cut to
    // 5; "4" is no integer, counts as 0 and removes the rating of 3; -1 removes the 2. Without
    // changed_at the time is 0. In the last two rows the payload names the target, for the delete
    // as well.
    const Case cases[] = {
        {R"({"cursor":1,"entity_type":"rating","entity_id":"t","action":"upsert","payload":{"rating":7},"changed_at":5})",
         "track|t|5|5"},
        {R"({"cursor":2,"entity_type":"rating","entity_id":"t","action":"upsert","payload":{"rating":3},"changed_at":6})",
         "track|t|3|6"},
        {R"({"cursor":3,"entity_type":"rating","entity_id":"t","action":"upsert","payload":{"rating":"4"}})", ""},
        {R"({"cursor":4,"entity_type":"rating","entity_id":"t","action":"upsert","payload":{"rating":2}})", "track|t|2|0"},
        {R"({"cursor":5,"entity_type":"rating","entity_id":"t","action":"upsert","payload":{"rating":-1}})", ""},
        {R"({"cursor":6,"entity_type":"rating","entity_id":"x","action":"upsert",
             "payload":{"entity_type":"album","entity_id":"al","rating":1},"changed_at":9})",
         "album|al|1|9"},
        {R"({"cursor":7,"entity_type":"rating","entity_id":"x","action":"delete",
             "payload":{"entity_type":"album","entity_id":"al","rating":4}})",
         ""},
    };
    for (const auto& c : cases) {
        // Clearing a rating is a change that was applied, so it is not reported as skipped.
        EXPECT_FALSE(apply(c.json));
        EXPECT_EQ(sql("SELECT entity_type, entity_id, rating, updated_at FROM remote_rating"), c.expected) << c.json;
    }
}

TEST_F(ProjectionChangeTest, FavouritesStarUnlessExactlyFalse) {
    const auto favs = [&] { return sql("SELECT entity_type, entity_id, starred_at FROM remote_favorite"); };
    // The number 0 is not the boolean false, so the track is starred.
    apply(R"({"cursor":1,"entity_type":"favorite","entity_id":"t","action":"upsert","payload":{"starred":0},"changed_at":1})");
    EXPECT_EQ(favs(), "track|t|1");
    apply(R"({"cursor":2,"entity_type":"favorite","entity_id":"t","action":"upsert","changed_at":2})");
    // No payload at all also stars, and starring again moves starred_at from 1 to 2.
    EXPECT_EQ(favs(), "track|t|2");
    apply(R"({"cursor":3,"entity_type":"favorite","entity_id":"t","action":"upsert","payload":{"starred":false}})");
    EXPECT_EQ(favs(), "");
    apply(R"({"cursor":4,"entity_type":"favorite","entity_id":"x","action":"upsert",
              "payload":{"entity_type":"podcast","entity_id":"p9"},"changed_at":4})");
    EXPECT_EQ(favs(), "podcast|p9|4");
    // The payload names the target of this delete, unlike a playlist's, which goes by entity_id.
    apply(R"({"cursor":5,"entity_type":"favorite","entity_id":"x","action":"delete",
              "payload":{"entity_type":"podcast","entity_id":"p9"}})");
    EXPECT_EQ(favs(), "");
}

TEST_F(ProjectionChangeTest, AScrobbleAndItsRepeatEndAsOneRow) {
    apply(R"({"cursor":1,"entity_type":"scrobble","entity_id":"t","action":"create","payload":{"played_at":70},"changed_at":1})");
    EXPECT_EQ(sql("SELECT track_remote_id, played_at, submission FROM remote_history"), "t|70|1");
    // The payload's track_id takes the place of "s9". Track and time then equal those of the first
    // scrobble, so its row takes the new submission value and no second row appears.
    apply(R"({"cursor":2,"entity_type":"scrobble","entity_id":"s9","action":"upsert",
              "payload":{"track_id":"t","played_at":70,"submission":false}})");
    EXPECT_EQ(sql("SELECT track_remote_id, played_at, submission FROM remote_history"), "t|70|0");
    // The action is not looked at, so "x" is recorded too. A missing played_at is taken from
    // changed_at, and a submission of 0 is not false, so it is stored as 1.
    apply(R"({"cursor":3,"entity_type":"scrobble","entity_id":"u","action":"x","payload":{"submission":0},"changed_at":80})");
    EXPECT_EQ(sql("SELECT submission FROM remote_history WHERE track_remote_id = 'u' AND played_at = 80"), "1");
}

}  // namespace
}  // namespace larkspin::test

// The library change feeds as a walk reads them: what each kind of event does
// to the mirror and its links, echoes of this device, events that fail for
// good or for now, a refused position, and the position and acknowledgement
// the server is left with.
#include <gtest/gtest.h>

#include "app/remote_library/mirror/feed_pass.hpp"
#include "app/remote_library/mirror/mirror_fixture.hpp"

namespace larkspin::test {
namespace {


class ChangeFeedTest : public MirrorTest {
protected:
    void SetUp() override {
        MirrorTest::SetUp();
        generated(R"({"libraries":1,"artists":1,"albums":2,"tracks_per_album":2})");
        auto first = mirror();
        ASSERT_TRUE(first.ok) << first.json;
        // A local file linked to t-1-1 by the digest the server sent.
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at) "
            "VALUES (1, 1, '/m/1.flac', 'h', 1, 1, 'One', 1000, 1)");
        const std::string hash = sql("SELECT full_hash FROM remote_track WHERE remote_id = 't-1-1'");
        put("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status, "
            "confirmed_at, verified_at) VALUES (1, 't-1-1', 'exact_full_hash', ?, 'confirmed', 1, 1)",
            hash);
    }
    void event(std::string_view json) {
        edit(std::string(R"({"op":"event","library":"lib-1","event":)") + std::string(json) + "}");
    }
    std::string acks() const { return peer->world()["feed_acks"].dump(); }
};

TEST_F(ChangeFeedTest, EachEventReachesTheMirrorBeforeTheAlbumPass) {
    put("INSERT INTO remote_playlist (remote_id, name, created_at, updated_at) VALUES ('p', 'P', 0, 0)");
    put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES ('p', 0, 't-2-1')");
    edit(R"({"op":"set_track","track":"t-1-1","fields":{"title":"Retitled","full_hash":")" + std::string(64, 'f') +
         R"("}})");
    edit(R"({"op":"remove_track","track":"t-2-1"})");
    edit(R"({"op":"remove_track","track":"t-2-2"})");
    event(R"({"entity_type":"album","entity_id":"album-1","action":"update"})");
    event(R"({"entity_type":"track","entity_id":"t-1-1","action":"upsert","payload":{"full_hash":")" +
          std::string(64, 'f') + R"("}})");
    event(R"({"entity_type":"track","entity_id":"t-2-1","action":"delete","origin_device_id":"elsewhere"})");
    event(R"({"entity_type":"track","entity_id":"t-2-2","action":"delete"})");
    event(R"({"entity_type":"album","entity_id":"album-2","action":"update","origin_device_id":"device-1"})");
    event(R"({"entity_type":"artist","entity_id":"artist-1","action":"update"})");
    event(R"({"entity_type":"album","entity_id":"album-1","action":"update"})");
    forget_requests();

    const auto report = report_of(mirror());
    EXPECT_EQ(report["feed_applied"].dump(), "6");
    EXPECT_EQ(report["feed_unlinked"].dump(), "1");
    // album-1 was unstamped by its event and walked again; album-2's own echo did nothing.
    EXPECT_EQ(report["albums_walked"].dump(), "1");
    EXPECT_EQ(counters()["/api/v2/albums/album-1"].dump(), "1");
    EXPECT_EQ(sql("SELECT status FROM remote_track_link"), "stale");
    EXPECT_EQ(sql("SELECT title FROM remote_track WHERE remote_id = 't-1-1'"), "Retitled");
    // The deleted track a playlist holds keeps its row outside the catalogue.
    EXPECT_EQ(sql("SELECT group_concat(remote_id || ':' || in_catalogue) FROM remote_track WHERE album_id = 'album-2'"),
              "t-2-1:0");
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library"), "7");
    EXPECT_EQ(acks(), R"([{"device_id":"device-1","cursor":7,"library":"lib-1"}])");

    // Read again from position 7: nothing new, the position stays.
    forget_requests();
    EXPECT_EQ(report_of(mirror())["feed_applied"].dump(), "0");
    EXPECT_EQ(counters()["/api/v2/libraries/lib-1/events"].dump(), "1");
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library"), "7");
}

TEST_F(ChangeFeedTest, APermanentFailureSkipsItsEventAndAPassingOneStopsTheRead) {
    event(R"({"entity_type":"album","entity_id":"album-1","action":"update"})");
    event(R"({"entity_type":"track","entity_id":"gone","action":"upsert"})");
    event(R"({"entity_type":"album","entity_id":"album-2","action":"update"})");
    EXPECT_EQ(report_of(mirror())["feed_applied"].dump(), "2");
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library"), "3");

    event(R"({"entity_type":"album","entity_id":"album-1","action":"update"})");
    event(R"({"entity_type":"track","entity_id":"t-1-2","action":"upsert"})");
    event(R"({"entity_type":"album","entity_id":"album-2","action":"update"})");
    peer->plan(R"({"/api/v2/tracks/t-1-2":[{"status":503,"json":{"code":"busy","message":"later"}}]})");
    EXPECT_EQ(report_of(mirror())["feed_applied"].dump(), "1");
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library"), "4");
    EXPECT_NE(acks().find(R"({"device_id":"device-1","cursor":4,"library":"lib-1"})"), std::string::npos) << acks();

    // The next walk resumes at the event that failed.
    peer->plan("{}");
    EXPECT_EQ(report_of(mirror())["feed_applied"].dump(), "2");
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library"), "6");
}

TEST_F(ChangeFeedTest, ARefusedPositionGivesTheFeedUpAndRefetchesTheLibrarysAlbums) {
    put("INSERT INTO remote_album (remote_id, title, song_count, mirrored_at) VALUES ('loose', 'Loose', 0, 5)");
    edit(R"({"op":"feed_error","library":"lib-1","status":410,"code":"cursor_expired"})");
    forget_requests();
    const auto report = report_of(mirror());
    EXPECT_EQ(report["feed_applied"].dump(), "0");
    EXPECT_EQ(report["albums_walked"].dump(), "2");
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library"), "-1");
    // An album without a library is unstamped too (the server no longer lists it).
    EXPECT_EQ(sql("SELECT mirrored_at IS NULL FROM remote_album WHERE remote_id = 'loose'"), "1");

    forget_requests();
    ASSERT_TRUE(mirror().ok);
    EXPECT_EQ(counters()["/api/v2/libraries/lib-1/events"].dump(), "null");

    // Any other refusal is only logged: the feed stays and is read next time.
    ASSERT_TRUE(call("remote_clear_catalogue").ok);
    ASSERT_TRUE(mirror().ok);
    edit(R"({"op":"feed_error","library":"lib-1","status":500,"code":"oops"})");
    ASSERT_TRUE(mirror().ok);
    EXPECT_EQ(sql("SELECT ifnull(events_cursor, 'NULL') FROM remote_library"), "NULL");
}

// The swept libraries are read by column name: a stored position of another
// type ends the pass before any feed is read, and the walk goes on, where the
// feed was once read again from a made-up position 0.
TEST_F(ChangeFeedTest, AStoredPositionOfAnotherTypeEndsThePassAndTheWalkGoesOn) {
    event(R"({"entity_type":"album","entity_id":"album-1","action":"update"})");
    put("UPDATE remote_library SET events_cursor = 'later'");
    forget_requests();
    const auto walked = mirror();
    ASSERT_TRUE(walked.ok) << walked.json;
    EXPECT_EQ(report_of(walked)["feed_applied"].dump(), "0");
    EXPECT_EQ(counters()["/api/v2/libraries/lib-1/events"].dump(), "null");
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library"), "later");
}

// A restart gives the feed up and unstamps the library's albums and those of
// no library; another library's albums keep their stamp.
TEST_F(ChangeFeedTest, ARestartGivesUpTheFeedAndUnstampsOnlyThatLibrarysAlbums) {
    put("INSERT INTO remote_album (remote_id, title, song_count, mirrored_at) VALUES ('loose', 'Loose', 0, 5)");
    put("INSERT INTO remote_album (remote_id, library_id, title, song_count, mirrored_at) "
        "VALUES ('elsewhere', 'lib-2', 'Other', 0, 5)");
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    ASSERT_TRUE(remote_library::mirror::events::restart_feed(**pool, "lib-1"));
    EXPECT_EQ(sql("SELECT events_cursor FROM remote_library WHERE remote_id = 'lib-1'"), "-1");
    EXPECT_EQ(sql("SELECT group_concat(remote_id) FROM (SELECT remote_id FROM remote_album "
                  "WHERE mirrored_at IS NOT NULL ORDER BY remote_id)"),
              "elsewhere");
}

}  // namespace
}  // namespace larkspin::test

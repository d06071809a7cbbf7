// Recording plays into a real profile database: the history row with its
// snapshot, and the scrobble queue entries under the length rules.
#include "app/audio/analytics/record_play.hpp"

#include <gtest/gtest.h>

#include "profile_fixture.hpp"

namespace larkspin {
namespace {

using analytics::record_play;

class RecordPlay : public test::AnalyticsProfile {
protected:
    // The credential row is what makes record_play queue a listenbrainz entry. Entries for lastfm
    // are queued without any such row, as the table below shows.
    void connect_listenbrainz() {
        sql("INSERT INTO auth_credential (provider, token_encrypted, created_at, updated_at) "
            "VALUES ('listenbrainz', x'00', 0, 0)");
    }
    std::string providers() {
        // GROUP_CONCAT over no rows is NULL, and COALESCE turns that into an empty text for the
        // cases that expect no entry. The ordered subquery keeps the list independent of insertion
        // order.
        return one("SELECT COALESCE(GROUP_CONCAT(provider, ','), '') FROM "
                   "(SELECT provider FROM scrobble_queue ORDER BY provider)");
    }
};

TEST_F(RecordPlay, ScrobbleEligibilityTable) {
    struct Case {
        const char* name;
        std::int64_t duration_ms;
        std::uint64_t listened_ms;
        bool completed;
        bool listenbrainz;
        const char* providers;
    };
    // A track must last at least 30 s, and the listen must reach half of it or four minutes,
    // whichever is less. Half is an integer division: 30,001 / 2 is 15,000, so 15,000 passes and
    // 14,999 does not. For 600,000 ms half would be 300,000, but 240,000 is already enough. The
    // completed flag has no say in it.
    const Case cases[] = {
        {"under 30 s heard in full", 29'999, 29'999, true, true, ""},
        {"exactly 30 s heard for half", 30'000, 15'000, true, false, "lastfm"},
        {"half rounded down", 30'001, 15'000, true, false, "lastfm"},
        {"just under half", 30'001, 14'999, true, false, ""},
        {"four-minute rule", 600'000, 240'000, false, false, "lastfm"},
        {"just under four minutes", 600'000, 239'999, true, false, ""},
        {"interrupted but long enough", 200'000, 100'000, false, false, "lastfm"},
        {"listenbrainz connected", 200'000, 150'000, true, true, "lastfm,listenbrainz"},
        {"not eligible with listenbrainz", 200'000, 10'000, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share track id 7 and the history count below must be exactly 1, so what the
        // previous case wrote has to go first, its credential included.
        sql("DELETE FROM play_event; DELETE FROM scrobble_queue; DELETE FROM auth_credential; DELETE FROM track");
        if (c.listenbrainz) connect_listenbrainz();
        add_track({.id = 7, .duration_ms = c.duration_ms});
        record_play(*pool, 7, c.listened_ms, c.completed, "album", 3);
        EXPECT_EQ(count("play_event"), "1");  // the history row is written either way
        EXPECT_EQ(providers(), c.providers);
    }
}

TEST_F(RecordPlay, HistoryRowCarriesTheSnapshotAndOnePlayTime) {
    add_track({.id = 7, .duration_ms = 200'000});
    connect_listenbrainz();
    record_play(*pool, 7, 123'456, true, "playlist", std::nullopt);
    // Joins the columns into one text so that a single comparison covers the row. The missing
    // source id is stored as NULL and shown as 'null', and the artist is stored by name, not by
    // id.
    EXPECT_EQ(one("SELECT track_id || '|' || listened_ms || '|' || completed || '|' || skipped || '|' || source_type "
                  "|| '|' || COALESCE(source_id, 'null') || '|' || snapshot_hash || '|' || snapshot_path || '|' || "
                  "snapshot_artist || '|' || snapshot_title FROM play_event"),
              "7|123456|1|0|playlist|null|hash7|/music/7.flac|The Band|Song 7");
    // One history row and two queue rows give three times; a single distinct value means the play
    // time is taken once and shared by them.
    EXPECT_EQ(one("SELECT COUNT(DISTINCT played_at) FROM (SELECT played_at FROM play_event UNION ALL "
                  "SELECT played_at FROM scrobble_queue)"),
              "1");
    // 123,456 ms is past half of 200,000, so both providers get an entry, each with an untouched
    // retry state.
    EXPECT_EQ(one("SELECT COUNT(*) FROM scrobble_queue WHERE listened_ms = 123456 AND retry_count = 0 AND "
                  "next_retry_at IS NULL AND last_error IS NULL"),
              "2");
}

TEST_F(RecordPlay, TrackWithoutArtistHasNullSnapshotArtist) {
    add_track({.id = 8});
    // add_track() sets artist 1 on each row, so the artist has to be cleared afterwards.
    sql("UPDATE track SET primary_artist = NULL WHERE id = 8");
    record_play(*pool, 8, 1000, false, "manual", std::nullopt);
    EXPECT_EQ(one("SELECT COALESCE(snapshot_artist, 'null') FROM play_event"), "null");
}

TEST_F(RecordPlay, DeletedTrackWritesNothing) {
    connect_listenbrainz();
    // No track 999 was added. The listen itself is long enough to be queued, so the empty tables
    // come from the missing track and not from the length rule.
    record_play(*pool, 999, 300'000, true, "album", 1);
    EXPECT_EQ(count("play_event"), "0");
    EXPECT_EQ(count("scrobble_queue"), "0");
}

TEST_F(RecordPlay, FailedLastfmEnqueueStillQueuesTheListen) {
    add_track({.id = 7});
    connect_listenbrainz();
    // The trigger aborts the lastfm insert alone. The listenbrainz entry must survive it, so the
    // two inserts may not succeed or fail as one.
    sql("CREATE TRIGGER refuse_lastfm BEFORE INSERT ON scrobble_queue WHEN NEW.provider = 'lastfm' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    record_play(*pool, 7, 150'000, true, "album", 1);
    EXPECT_EQ(providers(), "listenbrainz");
}

TEST_F(RecordPlay, FailedHistoryInsertQueuesNoScrobble) {
    add_track({.id = 7});
    // 150,000 of 200,000 ms would be eligible, so the empty queue shows that queueing depends on
    // the history row having been written.
    sql("CREATE TRIGGER refuse_play BEFORE INSERT ON play_event BEGIN SELECT RAISE(ABORT, 'refused'); END");
    record_play(*pool, 7, 150'000, true, "album", 1);
    EXPECT_EQ(count("scrobble_queue"), "0");
}

}  // namespace
}  // namespace larkspin

// The sync pass against the stand-in, with the profile database read back by
// the sqlite3 tool: the first snapshot, journal pages a transaction each, the
// fall-backs to a snapshot, the acknowledgement, the metadata backfill and the
// faults a pass must survive.
#include "app/remote/sync_pass.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/profiles/lifecycle.hpp"
#include "app/remote/snapshot.hpp"
#include "app/state/activation.hpp"
#include "core/base/clock.hpp"
#include "core/wire/codec.hpp"
#include "support/companion_profile.hpp"
#include "support/log_capture.hpp"
#include "support/sqlite3_query.hpp"

namespace larkspin::test {
namespace {

using remote::SyncOutcome;

// `count` favourite changes with cursors after `after`, as journal JSON members.
std::string favourites(int count, int after, std::string_view prefix = "f") {
    // favourites(2, 10) gives the cursors 11 and 12 with the ids 'f11' and 'f12'. changed_at
    // equals the cursor, so a stored starred_at shows which change wrote it.
    std::string out;
    for (int i = 1; i <= count; ++i) {
        if (!out.empty()) out += ",";
        const std::string cursor = std::to_string(after + i);
        out += R"({"cursor":)" + cursor + R"(,"entity_type":"favorite","entity_id":")" + std::string(prefix) + cursor +
               R"(","action":"upsert","changed_at":)" + cursor + "}";
    }
    return out;
}

class SyncPassTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        sign_in_here();
    }

    // For passes that must succeed. A failure is recorded and an empty outcome returned, so the
    // test goes on without reading a missing report; tests that expect an error call run_pass
    // themselves.
    SyncOutcome pass() {
        auto report = remote::sync::run_pass(access);
        EXPECT_TRUE(report) << report.error().to_string();
        return report ? *report : SyncOutcome{};
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void world(std::string_view json) { ASSERT_TRUE(peer->control("world", json)); }
    void journal(const std::string& changes) { world(R"({"journal":[)" + changes + "]}"); }
    // Bootstraps the binding at `cursor` with an empty snapshot.
    void bootstrap(std::int64_t cursor) {
        // The binding has not been bootstrapped yet, which is why this pass takes the snapshot and
        // later ones read the journal.
        world(R"({"snapshot":{"cursor":)" + std::to_string(cursor) + "}}");
        const auto first = pass();
        ASSERT_TRUE(first.resnapshotted);
        // Later request counts start from zero here. The acknowledgements are kept, so the one
        // sent by this pass still heads the list in acks().
        ASSERT_TRUE(peer->control("clear_requests"));
    }
    std::string sql(std::string_view query) const {
        return sqlite3_query(state->paths().profile_db_path(profile_id), tmp.path(), query);
    }
    // The text may stand anywhere in the line. Request lines begin with the method, so a bare path
    // matches too.
    std::vector<std::string> targets(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& line : peer->request_lines())
            if (line.find(prefix) != std::string::npos) out.push_back(line);
        return out;
    }
    std::string acks() const { return peer->world()["acks"].dump(); }
};

TEST_F(SyncPassTest, WithoutAUsableSignInThePassIsEmptyAndSilent) {
    sign_out(*state);
    EXPECT_EQ(pass(), SyncOutcome{});
    auto subsonic = here();
    // This sign-in is complete except for its flavour, and that alone must keep the pass from
    // sending requests.
    subsonic.flavour = "subsonic";
    sign_in(*state, *seal, subsonic);
    EXPECT_EQ(pass(), SyncOutcome{});
    EXPECT_TRUE(peer->request_lines().empty());
    EXPECT_EQ(wire::to_json(SyncOutcome{1, 2, 3, -4, true}),
              R"({"applied":1,"ignored":2,"pages":3,"cursor":-4,"resnapshotted":true})");
}

TEST_F(SyncPassTest, TheFirstPassTakesTheSnapshotAndKeepsPlaceholders) {
    // With the clock held still, the stored times can be compared exactly.
    clock::ScopedTestClock clock(1'700'000'000'000);
    put("INSERT INTO remote_playlist (remote_id, name) VALUES ('local:0d1f', 'Offline'), ('old', 'Old')");
    world(R"({"snapshot":{"cursor":1523,"playlists":[{"id":"p1","name":"Road","songs":[{"id":"s1","title":"One"}]}],
              "favorites":[{"entity_type":"track","entity_id":"s1","starred_at":4}],
              "shares":[{"id":"sh","url":"https://pub.example/s/secret-link","track_ids":["s1"]}]}})");
    // No page is counted: a first pass takes its cursor from the snapshot and does not read the
    // journal after it.
    EXPECT_EQ(pass(), (SyncOutcome{0, 0, 0, 1523, true}));
    // A share's link opens the share: it is kept sealed, like the tokens.
    const std::string link = sql("SELECT url FROM remote_share");
    EXPECT_EQ(link.rfind("sealed:v1:", 0), 0U) << link;
    EXPECT_EQ(sql("SELECT count(*) FROM remote_share WHERE url LIKE '%secret-link%'"), "0");
    // The sealed text must open again with the same seal, or the link would be lost to the user.
    EXPECT_EQ(seal->open(link).value_or(""), "https://pub.example/s/secret-link");
    EXPECT_EQ(sql("SELECT remote_id FROM remote_playlist ORDER BY remote_id"), "local:0d1f\np1");
    EXPECT_EQ(sql("SELECT remote_id, title FROM remote_track"), "s1|One");
    EXPECT_EQ(sql("SELECT cursor, bootstrapped_at, updated_at FROM remote_binding"),
              "1523|1700000000000|1700000000000");
    EXPECT_EQ(acks(), R"([{"cursor":1523,"device_id":"device-1"}])");
    EXPECT_EQ(targets("/api/v2/sync/changes").size(), 0U);
}

TEST_F(SyncPassTest, AStoredCursorCanMoveBackOnlyThroughASnapshot) {
    // Only the cursor is set and the binding stays without a bootstrap, so the pass takes the
    // snapshot and its 4000 replaces 5000. A journal page with a lower cursor does not do this.
    put("UPDATE remote_binding SET cursor = 5000");
    world(R"({"snapshot":{"cursor":4000}})");
    EXPECT_EQ(pass().cursor, 4000);
    EXPECT_EQ(sql("SELECT cursor FROM remote_binding"), "4000");
}

TEST_F(SyncPassTest, TheJournalIsReadInPagesOfFiveHundredEachCommittedWithItsCursor) {
    bootstrap(0);
    journal(favourites(1200, 0));
    // 1200 changes make pages of 500, 500 and 200.
    EXPECT_EQ(pass(), (SyncOutcome{1200, 0, 3, 1200, false}));
    // Each request starts after the cursor its predecessor ended on, so no change is skipped or
    // read twice.
    EXPECT_EQ(targets("/api/v2/sync/changes"),
              (std::vector<std::string>{"GET /api/v2/sync/changes?after=0&limit=500",
                                        "GET /api/v2/sync/changes?after=500&limit=500",
                                        "GET /api/v2/sync/changes?after=1000&limit=500"}));
    EXPECT_EQ(sql("SELECT count(*), max(starred_at) FROM remote_favorite"), "1200|1200");
    EXPECT_EQ(sql("SELECT cursor FROM remote_binding"), "1200");
    // The pass acknowledges once at its end, with the last cursor, and not after each page. The
    // entry for 0 comes from bootstrap().
    EXPECT_EQ(acks(), R"([{"cursor":0,"device_id":"device-1"},{"cursor":1200,"device_id":"device-1"}])");
    // Caught up: one page, nothing applied, the same cursor acknowledged again.
    EXPECT_EQ(pass(), (SyncOutcome{0, 0, 1, 1200, false}));
}

TEST_F(SyncPassTest, ChangesInTheLocalNamespaceAreCountedAsIgnored) {
    bootstrap(0);
    journal(R"({"cursor":1,"entity_type":"playlist","entity_id":"local:x","action":"upsert"},
               {"cursor":2,"entity_type":"track","entity_id":"t","action":"upsert"},
               {"cursor":3,"entity_type":"favorite","entity_id":"t","action":"upsert"})");
    // The local playlist and the bare track change are both ignored, and only the favourite is
    // applied. The cursor still moves to 3, so ignored changes do not come back with the next
    // pass.
    EXPECT_EQ(pass(), (SyncOutcome{1, 2, 1, 3, false}));
}

TEST_F(SyncPassTest, DuplicateChangesAndRepeatedPagesLeaveTheSameState) {
    bootstrap(0);
    const std::string twice = favourites(3, 0) + "," + favourites(3, 3, "f");
    // Each change appears twice under its own cursor, so the cursor cannot filter out the repeat;
    // the write itself has to be repeatable.
    journal(R"({"cursor":1,"entity_type":"rating","entity_id":"t","action":"upsert","payload":{"rating":4},"changed_at":9},
               {"cursor":2,"entity_type":"rating","entity_id":"t","action":"upsert","payload":{"rating":4},"changed_at":9},
               {"cursor":3,"entity_type":"scrobble","entity_id":"t","action":"create","changed_at":9},
               {"cursor":4,"entity_type":"scrobble","entity_id":"t","action":"create","changed_at":9})");
    // Repeats count as applied, so four changes are reported for two rows.
    EXPECT_EQ(pass().applied, 4U);
    const std::string once = sql("SELECT * FROM remote_rating") + "/" + sql("SELECT * FROM remote_history");
    EXPECT_EQ(once, "track|t|4|9/t|9|1");
    // The server answering the same page again (an acknowledgement it lost) changes nothing.
    put("UPDATE remote_binding SET cursor = 0");
    pass();
    EXPECT_EQ(sql("SELECT * FROM remote_rating") + "/" + sql("SELECT * FROM remote_history"), once);
}

TEST_F(SyncPassTest, APageThatDoesNotAdvanceStopsThePassWithNothingWritten) {
    bootstrap(7);
    // The log count is taken first because earlier tests in the same process may have logged the
    // same line.
    const std::size_t warned = LogCapture::instance().count("a journal page did not advance the cursor");
    // The first answer promises more but repeats cursor 7. Following it would ask for the same
    // page without end, so the pass has to stop. Its change at cursor 8 must not be stored either.
    peer->plan(R"({"GET /api/v2/sync/changes":[{"json":{"changes":[{"cursor":8,"entity_type":"favorite",
        "entity_id":"x","action":"upsert"}],"has_more":true,"next_cursor":7}},
        {"json":{"changes":[],"has_more":false,"next_cursor":3}}]})");
    // The page was read and is counted, but nothing of it is applied and the cursor stays at 7.
    EXPECT_EQ(pass(), (SyncOutcome{0, 0, 1, 7, false}));
    EXPECT_EQ(sql("SELECT count(*) FROM remote_favorite") + "/" + sql("SELECT cursor FROM remote_binding"), "0/7");
    EXPECT_EQ(LogCapture::instance().count("a journal page did not advance the cursor"), warned + 1);
    // A lower next_cursor with an empty, final page: the quiet end of the journal.
    EXPECT_EQ(pass(), (SyncOutcome{0, 0, 1, 7, false}));
    EXPECT_EQ(LogCapture::instance().count("a journal page did not advance the cursor"), warned + 1);
    // One entry is from bootstrap() and two are from the passes: both still acknowledge 7, never
    // the lower 3.
    EXPECT_EQ(acks(), R"([{"cursor":7,"device_id":"device-1"},{"cursor":7,"device_id":"device-1"},)"
                      R"({"cursor":7,"device_id":"device-1"}])");
}

TEST_F(SyncPassTest, AnExpiredCursorFallsBackToTheSnapshot) {
    bootstrap(3);
    // The stored cursor 3 lies below the floor of 10, so the journal can no longer serve it.
    world(R"({"journal_floor":10,"snapshot":{"cursor":40,"ratings":[
              {"entity_type":"track","entity_id":"t","rating":2,"updated_at":1}]}})");
    // The refused journal request still counts as a page, and the cursor is the snapshot's.
    EXPECT_EQ(pass(), (SyncOutcome{0, 0, 1, 40, true}));
    EXPECT_EQ(sql("SELECT cursor FROM remote_binding") + "/" + sql("SELECT rating FROM remote_rating"), "40/2");
}

TEST_F(SyncPassTest, AChangeThatCannotBeAppliedRollsItsPageBackAndTakesTheSnapshot) {
    bootstrap(0);
    // A fault of the database, not of the change: the page must not half-apply.
    put("CREATE TRIGGER refuse_boom BEFORE INSERT ON remote_favorite WHEN NEW.entity_id = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // 1011 changes make pages of 500, 500 and 11, with 'boom' as the very last. Ten good changes
    // stand before it on its page and have to be rolled back with it.
    journal(favourites(1000, 0) + "," + favourites(10, 1000, "g") +
            R"(,{"cursor":1011,"entity_type":"favorite","entity_id":"boom","action":"upsert"})");
    // This call leaves the journal set above in place, so the pass reads it first and needs the
    // snapshot only after the failure.
    world(R"({"snapshot":{"cursor":2000}})");
    const std::size_t warned = LogCapture::instance().count("a known event could not be applied; taking a fresh snapshot");
    // The two committed pages no longer count as applied, because the snapshot has replaced what
    // they wrote. The pages read are still reported.
    EXPECT_EQ(pass(), (SyncOutcome{0, 0, 3, 2000, true}));
    EXPECT_EQ(LogCapture::instance().count("a known event could not be applied; taking a fresh snapshot"), warned + 1);
    EXPECT_EQ(sql("SELECT cursor FROM remote_binding"), "2000");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_favorite"), "0");  // the snapshot holds none
}

TEST_F(SyncPassTest, AServerLostWhileServingPageThreeKeepsPagesOneAndTwo) {
    bootstrap(0);
    journal(favourites(1200, 0));
    // The answers are used up in order: two real pages, the broken third, and a real one for the
    // second pass.
    peer->plan(R"({"GET /api/v2/sync/changes":[{"pass":true},{"pass":true},
        {"drop":true,"json":{"changes":[],"has_more":false,"next_cursor":1200,"padding":")" +
               std::string(4000, 'x') + R"("}}, {"pass":true}]})");
    // Called directly because pass() would record the expected error as a test failure.
    auto failed = remote::sync::run_pass(access);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string().rfind("could not fetch changes: ", 0), 0U) << failed.error().to_string();
    // Rows and cursor stop at the same 1000, since a page and its cursor are committed together.
    // The next pass can therefore resume with the remaining 200.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_favorite") + "/" + sql("SELECT cursor FROM remote_binding"), "1000/1000");
    EXPECT_EQ(acks(), R"([{"cursor":0,"device_id":"device-1"}])");  // a failed pass acknowledges nothing
    EXPECT_EQ(pass(), (SyncOutcome{200, 0, 1, 1200, false}));
    EXPECT_EQ(targets("/api/v2/sync/changes").back(), "GET /api/v2/sync/changes?after=1000&limit=500");
}

TEST_F(SyncPassTest, AMalformedPageWritesNothing) {
    bootstrap(0);
    // The change itself is well formed; only next_cursor is missing. The page is parsed as a whole
    // before anything is written, so the favourite must not appear.
    peer->plan(R"({"GET /api/v2/sync/changes":[{"json":{"changes":[{"cursor":1,"entity_type":"favorite",
        "entity_id":"x","action":"upsert"}],"has_more":false}}]})");
    auto failed = remote::sync::run_pass(access);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string().rfind("could not fetch changes: malformed response body: ", 0), 0U)
        << failed.error().to_string();
    EXPECT_EQ(sql("SELECT count(*) FROM remote_favorite"), "0");
}

TEST_F(SyncPassTest, ATokenThatExpiresMidPassIsRefreshedOnce) {
    bootstrap(0);
    journal(favourites(1200, 0));
    ASSERT_TRUE(peer->control("expire"));
    EXPECT_EQ(pass().applied, 1200U);
    EXPECT_EQ(targets("/api/v2/auth/refresh").size(), 1U);
    EXPECT_EQ(targets("/api/v2/sync/changes").size(), 4U);  // the refused first page, then three
}

TEST_F(SyncPassTest, ALocalClockAnHourOffStillSyncs) {
    auto soon = here();
    // The expiry is 30 minutes away, so a clock one hour ahead sees it as 30 minutes past.
    soon.expires_at = clock::now_ms() + 30 * 60 * 1000;
    sign_in(*state, *seal, soon);
    bootstrap(0);
    journal(favourites(2, 0));
    // An hour ahead: the stored expiry looks past, so the pair is refreshed before the pass.
    {
        clock::ScopedTestClock clock(clock::now_ms() + 60 * 60 * 1000);
        EXPECT_EQ(pass().applied, 2U);
    }
    EXPECT_EQ(targets("/api/v2/auth/refresh").size(), 1U);
    // An hour behind: the expiry looks far off, the server says otherwise; its 401 recovers.
    journal(favourites(4, 0));
    ASSERT_TRUE(peer->control("expire"));
    {
        clock::ScopedTestClock clock(clock::now_ms() - 60 * 60 * 1000);
        // The journal now holds four changes, but the cursor already stands at 2, so only 3 and 4
        // are applied.
        EXPECT_EQ(pass().applied, 2U);
    }
    EXPECT_EQ(targets("/api/v2/auth/refresh").size(), 2U);
}

TEST_F(SyncPassTest, ARefusedAcknowledgementWarnsAndThePassStillAnswers) {
    bootstrap(0);
    // The binding now names a device the server does not know, which makes only the
    // acknowledgement fail.
    put("UPDATE remote_binding SET device_id = 'device-gone'");
    const std::size_t warned = LogCapture::instance().count("the server refused this acknowledgement");
    EXPECT_EQ(pass(), (SyncOutcome{0, 0, 1, 0, false}));
    EXPECT_EQ(LogCapture::instance().count("the server refused this acknowledgement"), warned + 1);
    // The refused acknowledgement is sent once and not tried again within the pass.
    EXPECT_EQ(targets("PUT /api/v2/sync/ack").size(), 1U);
}

TEST_F(SyncPassTest, MissingTrackMetadataIsFetchedTwoHundredAPass) {
    bootstrap(0);
    std::string tracks;
    std::string ids;
    for (int i = 0; i < 250; ++i) {
        const std::string id = "t" + std::to_string(i);
        if (i) {
            tracks += ",";
            ids += ",";
        }
        tracks += "\"" + id + R"(":{"id":")" + id + R"(","title":"T","artist_id":"a"})";
        ids += "\"" + id + "\"";
    }
    world(R"({"tracks":{)" + tracks + "}}");
    // The playlist brings ids without metadata, so each of them is missing from the track cache
    // until the backfill fetches it.
    journal(R"({"cursor":1,"entity_type":"playlist","entity_id":"p","action":"upsert",
                "payload":{"track_ids":[".","..",)" + ids + "]}}");
    // 't0' already has a row and an artist but no artist_id, which also makes it due for a fetch.
    put("INSERT INTO remote_track (remote_id, title, artist, cached_at) VALUES ('t0', '', 'Someone', 1)");
    const std::size_t noted = LogCapture::instance().count("more tracks await metadata than one pass fetches");
    pass();
    // "." and ".." hold two of the 200 places without a request.
    EXPECT_EQ(targets("/api/v2/tracks/").size(), 198U);
    EXPECT_EQ(LogCapture::instance().count("more tracks await metadata than one pass fetches"), noted + 1);
    // These are the 198 fetched tracks and the row of 't0', which has not had its turn: ids
    // without any row come first.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track"), "199");
    pass();
    // The second pass requests the other 51 missing tracks and 't0', so each of the 250 is asked
    // for exactly once.
    EXPECT_EQ(targets("/api/v2/tracks/").size(), 250U);
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track WHERE artist_id = 'a'"), "250");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track WHERE remote_id IN ('.', '..')"), "0");
}

// The artistless ids are read by column name: an id stored as bytes fails that
// list, which is logged and left for the backfill of a later pass, where the
// bytes were once requested as though they were an id.
TEST_F(SyncPassTest, AnArtistlessIdOfAnotherTypeDropsThatListWithALog) {
    bootstrap(0);
    world(R"({"tracks":{"t1":{"id":"t1","title":"T","artist_id":"a"}}})");
    journal(favourites(1, 0));
    // The cast keeps the bytes of 't1' but stores them as a blob, which SQLite keeps distinct from
    // text.
    put("INSERT INTO remote_track (remote_id, title, artist, cached_at) VALUES (CAST('t1' AS BLOB), '', 'Someone', 1)");
    const std::size_t noted = LogCapture::instance().count("could not list tracks missing artist_id");
    // pass() also checks that the failed list does not turn into a failed pass.
    pass();
    EXPECT_EQ(LogCapture::instance().count("could not list tracks missing artist_id"), noted + 1);
    EXPECT_EQ(targets("/api/v2/tracks/").size(), 0U);
}

TEST_F(SyncPassTest, AProfileSwitchDuringARequestLeavesBothProfilesUntouched) {
    bootstrap(0);
    journal(favourites(3, 0));
    auto other = profiles::create_profile(*state, CreateProfileInput{"Other", std::nullopt, std::nullopt});
    ASSERT_TRUE(other) << other.error().to_string();
    // The delay holds the answer back long enough for the other thread to switch profiles while
    // the request is open.
    peer->plan(R"({"GET /api/v2/sync/changes":[{"delay_ms":400,"pass":true}]})");
    std::thread switcher([&] {
        while (targets("/api/v2/sync/changes").empty()) std::this_thread::yield();
        ASSERT_TRUE(state::activate_profile(*state, other->id));
    });
    auto failed = remote::sync::run_pass(access);
    // The thread is joined before any ASSERT can leave the test, because destroying a thread that
    // is still joinable ends the program.
    switcher.join();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().to_string().find("active profile changed"), std::string::npos) << failed.error().to_string();
    // sql() goes by the stored profile_id, so it still reads the first profile after the switch.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_favorite") + "/" + sql("SELECT cursor FROM remote_binding"), "0/0");
    EXPECT_EQ(sqlite3_query(state->paths().profile_db_path(other->id), tmp.path(),
                            "SELECT count(*) FROM remote_favorite"),
              "0");
}

}  // namespace
}  // namespace larkspin::test

// The enrichment review commands through their table entries on a real profile
// database and a loopback MusicBrainz: accepting an album (with MusicBrainz's
// slow-down answers) and artists, the listings, the counts and the two record
// commands with their exact answers.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "app/enrichment/engine_clients.hpp"
#include "app/scan/folder.hpp"
#include "app/state/activation.hpp"
#include "core/base/clock.hpp"
#include "core/db/busy_budget.hpp"
#include "support/program.hpp"
#include "support/enrichment_app.hpp"

namespace larkspin::enrichment::test {
namespace {

const std::string kRelease = mbid(5);
const std::string kArtistA = mbid(6);
const std::string kArtistB = mbid(7);

// Every test starts from the same small library: album 7 has a proposal in review and two playable
// tracks, and album 8 has no match and one unavailable track. Pauses are recorded instead of
// slept, so waits of seconds can be checked exactly without slowing the run.
class EnrichmentCommandsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fatal assertion in the base set-up leaves just that function, so without this check
        // the inserts below would run against a fixture that was never completed.
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        // The lower-case bob is a name whose byte order differs from its alphabetical one: in
        // bytes it comes after both Alice and Carol.
        put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (1, 'Alice', 'alice', ''),"
            " (2, 'bob', 'bob', ''), (3, 'Carol', 'carol', '')");
        put("INSERT INTO album (id, title, canonical_title, artist_id, pinyin) VALUES (7, 'Blue Train', 'blue train', 1, ''),"
            " (8, 'Other', 'other', NULL, '')");
        // Tracks 70 and 71 have the titles of the planned release. Track 80 is unavailable, which
        // makes album 8 count no local tracks.
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " duration_ms, track_number, added_at, is_available, pinyin) VALUES"
            " (70, 1, '/m/70.flac', 'h', 1, 1, 'Moment', 7, 1000, 1, 1, 1, ''),"
            " (71, 1, '/m/71.flac', 'h', 1, 1, 'Locomotion', 7, 1000, 2, 1, 1, ''),"
            " (80, 1, '/m/80.flac', 'h', 1, 1, 'Gone', 8, 1000, 1, 1, 0, '')");
        // The question mark is bound to kRelease, the id that plan_release() answers for, so
        // accepting album 7 leads to the planned look-up.
        put("INSERT INTO musicbrainz_album (album_id, status, score, release_mbid, release_title, release_artist,"
            " release_track_count, genres, matched_at) VALUES (7, 'review', 0.7, ?, 'Blue Train', 'Alice', 2,"
            " '[\"Hard Bop\"]', 100), (8, 'no_match', NULL, NULL, NULL, NULL, NULL, NULL, 100)",
            kRelease);
        // With covers on, an accepted album is followed by a cover request. Turning them off keeps
        // requests and pauses to those of the release itself.
        setting("enrichment.fill_covers", "0");
    }

    // Takes a comma-separated run of answers that the peer gives in turn, so one call can meet
    // several failures before its success.
    void plan_release(const std::string& answers) {
        peer.plan("{\"/ws/2/release/" + kRelease + "\": [" + answers + "]}");
    }
    std::string release() const {
        return release_json(kRelease, "Blue Train", "Alice", kArtistA, {"Moment", "Locomotion"});
    }

    // Guards the list below, which the replaced sleep fills from whichever thread pauses.
    std::mutex pauses_mutex;
    std::vector<std::chrono::milliseconds> pauses;
    // Runs at every pause, after it is recorded.
    std::function<void()> on_pause;
    // Stands in for real sleeping as long as the fixture lives. It is declared last so that it is
    // destroyed first; its lambda uses the mutex, the list and the callback above, which have to
    // outlive it.
    clock::ScopedTestSleep sleep{[this](std::chrono::milliseconds d) {
        {
            // The lock ends with this inner block, before the callback runs. A callback that
            // itself leads to a pause would otherwise lock the same mutex again.
            std::lock_guard lock(pauses_mutex);
            pauses.push_back(d);
        }
        if (on_pause) on_pause();
    }};
};

TEST_F(EnrichmentCommandsTest, AcceptAlbumWaitsOutSlowDownsAndAppliesTheRelease) {
    const std::string busy = R"({"status": 503, "body": "{}"})";
    // Three refusals come before the release, so three pauses are expected and the fourth request
    // succeeds.
    plan_release(busy + "," + busy + "," + busy + "," + answer(release()));
    EXPECT_EQ(call("enrichment_accept_album", R"({"albumId": 7})").json, "null");
    EXPECT_EQ(sql("SELECT status, release_mbid FROM musicbrainz_album WHERE album_id = 7"), "applied|" + kRelease + "\n");
    // The tracks were inserted without a year, so 1957 shows that accepting wrote to the tracks
    // and not just to the decision.
    EXPECT_EQ(sql("SELECT title, year FROM track WHERE album_id = 7 ORDER BY id"), "Moment|1957\nLocomotion|1957\n");
    // The client's pause doubles: 2, 4 and 8 s (less what the throttle already waited).
    ASSERT_EQ(pauses.size(), 3u);
    // Shifting 2000 by i gives upper bounds of 2000, 4000 and 8000 ms. Up to 1500 ms may be
    // missing from each, so the first pause has to lie between 500 and 2000 ms and the last
    // between 6500 and 8000.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LE(pauses[i].count(), 2000 << i);
        EXPECT_GE(pauses[i].count(), (2000 << i) - 1500);
    }
    const auto events = take_events();
    std::vector<std::string> order;
    // Other kinds of event may come in between; the order matters for these two families.
    for (const auto& e : events)
        if (e.starts_with("enrichment:") || e.starts_with("library:")) order.push_back(e);
    EXPECT_EQ(order, (std::vector<std::string>{"enrichment:changed null", "library:rescanned null"}));
}

TEST_F(EnrichmentCommandsTest, AcceptAlbumFailures) {
    plan_release(R"({"status": 404, "body": "{}"})");
    EXPECT_EQ(call("enrichment_accept_album", R"({"albumId": 7})").json, R"("the release is gone from MusicBrainz")");
    EXPECT_EQ(call("enrichment_accept_album", R"({"albumId": 8})").json, R"("album 8 has no pending proposal")");
    // Album 9 has no row at all, while album 8 has one with no_match. Both get the same wording,
    // as neither is in review.
    EXPECT_EQ(call("enrichment_accept_album", R"({"albumId": 9})").json, R"("album 9 has no pending proposal")");
    plan_release(R"({"status": 500, "body": "{}"})");
    EXPECT_EQ(call("enrichment_accept_album", R"({"albumId": 7})").json,
              R"("musicbrainz: the provider answered HTTP 500")");
    offline::set_offline(true);
    const auto offline = call("enrichment_accept_album", R"({"albumId": 7})");
    EXPECT_FALSE(offline.ok);
    // Being offline is told as an object with a kind, whereas the failures above are plain JSON
    // strings.
    EXPECT_EQ(offline.json, R"({"kind":"offline_enrichment","message":"offline mode is on — turn it off to apply a match","params":{}})");
    // Back online, so that the last case below reaches the stored id instead of ending at the
    // offline refusal.
    offline::set_offline(false);
    // None of the failures so far has changed the decision or sent an event, so the proposal can
    // still be accepted later.
    EXPECT_EQ(sql("SELECT status FROM musicbrainz_album WHERE album_id = 7"), "review\n");
    EXPECT_TRUE(take_events().empty());
    // A proposed release id of another type is a database error, not a look-up under its bytes.
    put("UPDATE musicbrainz_album SET release_mbid = CAST(release_mbid AS BLOB) WHERE album_id = 7");
    const auto mistyped = call("enrichment_accept_album", R"({"albumId": 7})");
    EXPECT_FALSE(mistyped.ok);
    EXPECT_NE(mistyped.json.find("database error"), std::string::npos) << mistyped.json;
    EXPECT_EQ(sql("SELECT status FROM musicbrainz_album WHERE album_id = 7"), "review\n");
}

TEST_F(EnrichmentCommandsTest, AcceptAlbumRefreshesNoOtherProfilesPlaylists) {
    // Requests a second apart: the cover request, after the write, pauses for
    // its turn, and the user switches profile there.
    app->state->try_get<engine::ServiceEndpoints>()->throttle =
        std::make_shared<larkspin::musicbrainz::MusicbrainzThrottle>(std::chrono::seconds(1));
    // Overrides the fixture's setting, since this test needs the cover request to come.
    setting("enrichment.fill_covers", "1");
    plan_release(answer(release()));
    const std::int64_t other = profile_id + 1;
    on_pause = [&] {
        // Pauses before the release look-up are passed over, because a switch that early would not
        // fall between the write and what follows it.
        if (requests_starting("GET /ws/2/release/") == 0) return;
        on_pause = nullptr;
        ASSERT_TRUE(larkspin::state::activate_profile(*state, other));
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        // Gives the second profile a smart playlist of liked tracks and one liked track. The
        // playlist starts out empty, so a refresh run on this profile would add a row to
        // playlist_track and be noticed.
        auto done = (*pool)->with_connection([](db::SqliteConnection& conn) {
            return conn.exec(
                "INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1);"
                "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title,"
                " duration_ms, added_at, is_available, pinyin) VALUES (1, 1, '/o/1.flac', 'h', 1, 1, 'Moment', 1000, 1, 1, '');"
                "INSERT INTO liked_track (track_id, liked_at) VALUES (1, 1);"
                "INSERT INTO playlist (id, name, is_smart, smart_rules, position, created_at, updated_at) VALUES"
                " (5, 'Liked', 1, '{\"kind\":\"custom\",\"rules\":{\"tree\":{\"type\":\"leaf\",\"predicate\":{\"kind\":\"liked\"}},"
                "\"sort\":\"title_asc\"}}', 0, 1, 1)");
        });
        ASSERT_TRUE(done) << done.error().message;
    };
    // The command still succeeds, although the active profile changes while it runs.
    EXPECT_EQ(call("enrichment_accept_album", R"({"albumId": 7})").json, "null");
    // The decision was written to the profile in which the command began.
    EXPECT_EQ(sql("SELECT status FROM musicbrainz_album WHERE album_id = 7"), "applied\n");
    ASSERT_EQ(on_pause, nullptr) << "no pause came after the lookup";
    // The second profile's file is read directly by its path. A count of 0 means that its playlist
    // was never filled.
    EXPECT_EQ(larkspin::test::tool_output({"sqlite3", state->paths().profile_db_path(other).string(),
                                           "SELECT count(*) FROM playlist_track"}),
              "0\n");
    for (const auto& e : take_events()) EXPECT_FALSE(e.starts_with("playlist:")) << e;
}

TEST_F(EnrichmentCommandsTest, AcceptArtistsCountsTheAppliedAndTellsOfEach) {
    // Alice and Bob are in review and Carol is already rejected, so the call below mixes ids that
    // can be accepted with one that cannot.
    put("INSERT INTO musicbrainz_artist (artist_id, status, score, artist_mbid, name, kind, country, album_evidence,"
        " matched_at) VALUES (1, 'review', 0.9, ?, 'Alice', 'Person', 'US', 1, 5), (2, 'review', 0.8, ?, 'Bob',"
        " NULL, NULL, 0, 5), (3, 'rejected', 0.5, ?, 'Carol', NULL, NULL, 0, 5)",
        kArtistA, kArtistB, mbid(8));
    // Alice's answer brings an area, a begin date and a genre but neither kind nor country. Bob's
    // look-up ends in a 404.
    peer.plan("{\"/ws/2/artist/" + kArtistA + "\": [" +
              answer(R"({"id":")" + kArtistA +
                     R"(","name":"Alice","area":{"name":"Ohio"},"life-span":{"begin":"1950"},"genres":[{"name":"jazz","count":2}]})") +
              "], \"/ws/2/artist/" + kArtistB + "\": [{\"status\": 404, \"body\": \"{}\"}]}");
    // Of the ids 1, 2, 3 and 1 again, the repeated one counts once and the rejected one not at
    // all, which leaves 2. Bob is counted in spite of his 404.
    EXPECT_EQ(call("enrichment_accept_artists", R"({"artistIds": [1, 2, 3, 1]})").json, "2");
    // The events come in a pair per artist, not as a single one at the end, so a long list shows
    // its progress.
    EXPECT_EQ(take_events(), (std::vector<std::string>{"artist:updated 1", "enrichment:changed null",
                                                        "artist:updated 2", "enrichment:changed null"}));
    // Only the decisions in review were looked up, each once.
    EXPECT_EQ(requests_starting("GET /ws/2/artist/"), 2u);
    // Kind and country are kept from the proposal, while area, begin date and genres come from the
    // look-up. The genres are a JSON list stored as text, hence the escaped quotes, and jazz has
    // become Jazz.
    EXPECT_EQ(call("get_artist_musicbrainz", R"({"artistId": 1})").json,
              R"({"artist_mbid":")" + kArtistA +
                  R"(","name":"Alice","disambiguation":null,"kind":"Person","country":"US","area":"Ohio",)"
                  R"("begin_date":"1950","end_date":null,"genres":"[\"Jazz\"]"})");
    // MusicBrainz no longer knows Bob: the proposal's identity stays.
    EXPECT_EQ(call("get_artist_musicbrainz", R"({"artistId": 2})").json,
              R"({"artist_mbid":")" + kArtistB +
                  R"(","name":"Bob","disambiguation":null,"kind":null,"country":null,"area":null,)"
                  R"("begin_date":null,"end_date":null,"genres":null})");
    // A rejected artist has a row with an id, yet the record command gives null for it.
    EXPECT_EQ(call("get_artist_musicbrainz", R"({"artistId": 3})").json, "null");
    EXPECT_EQ(call("enrichment_accept_artists", R"({"artistIds": []})").json, "0");
    // A proposed id of another type is a database error, not a look-up under its bytes.
    put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (4, 'Dan', 'dan', '')");
    // A blob literal of two bytes, which is stored as a blob whatever type the column declares.
    put("INSERT INTO musicbrainz_artist (artist_id, status, score, artist_mbid, name, album_evidence, matched_at)"
        " VALUES (4, 'review', 0.5, X'00ff', 'Dan', 0, 5)");
    const auto mistyped = call("enrichment_accept_artists", R"({"artistIds": [4]})");
    EXPECT_FALSE(mistyped.ok);
    EXPECT_NE(mistyped.json.find("database error"), std::string::npos) << mistyped.json;
    EXPECT_EQ(sql("SELECT status FROM musicbrainz_artist WHERE artist_id = 4"), "review\n");
    offline::set_offline(true);
    // The same empty list answered 0 while online, so the offline check does not depend on there
    // being work to do.
    EXPECT_FALSE(call("enrichment_accept_artists", R"({"artistIds": []})").ok);
}

TEST_F(EnrichmentCommandsTest, ListingsCountsAndCreditsAnswerExactly) {
    // The values pull in different directions: Carol has the best score but no album evidence, and
    // Alice has evidence but no score. The expected order is therefore bob, Alice, Carol.
    put("INSERT INTO musicbrainz_artist (artist_id, status, score, artist_mbid, name, album_evidence, matched_at)"
        " VALUES (1, 'review', NULL, 'a', 'Alice', 1, 5), (2, 'review', 0.4, 'b', 'bob', 1, 6),"
        " (3, 'review', 0.9, 'c', 'Carol', 0, 7)");
    // Inserted out of order on purpose. Position 0 has to come first, and the two credits at
    // position 1 come out as composer before producer, though producer was inserted earlier.
    put("INSERT INTO track_credit (track_id, position, role, name, detail, artist_mbid) VALUES"
        " (70, 1, 'producer', 'Zed', '', NULL), (70, 0, 'instrument', 'Ann', 'piano', 'x'),"
        " (70, 1, 'composer', 'Bo', '', NULL)");
    // The whole text is compared, so the order of keys and the nulls for missing values are part
    // of what is checked. The genres stay a string holding JSON.
    EXPECT_EQ(call("enrichment_album_decisions", R"({"status": "review"})").json,
              R"([{"album_id":7,"status":"review","score":0.7,"local_title":"Blue Train","local_artist":"Alice",)"
              R"("local_tracks":2,"local_year":null,"release_mbid":")" +
                  kRelease +
                  R"(","release_title":"Blue Train","release_artist":"Alice","release_country":null,)"
                  R"("release_track_count":2,"original_date":null,"genres":"[\"Hard Bop\"]","matched_at":100}])");
    // Album 8 does have a track, but it is unavailable, so local_tracks is 0.
    EXPECT_EQ(call("enrichment_album_decisions", R"({"status": "no_match"})").json,
              R"([{"album_id":8,"status":"no_match","score":null,"local_title":"Other","local_artist":null,)"
              R"("local_tracks":0,"local_year":null,"release_mbid":null,"release_title":null,"release_artist":null,)"
              R"("release_country":null,"release_track_count":null,"original_date":null,"genres":null,"matched_at":100}])");
    // Most evidence first, then the score (none last), then the name byte-wise.
    const auto artists = call("enrichment_artist_decisions", R"({"status": "review"})").json;
    EXPECT_LT(artists.find(R"("local_name":"bob")"), artists.find(R"("local_name":"Alice")"));
    EXPECT_LT(artists.find(R"("local_name":"Alice")"), artists.find(R"("local_name":"Carol")"));
    // A known status without rows is an empty list, whereas the capital letter in the next call
    // makes the status unknown and an error.
    EXPECT_EQ(call("enrichment_artist_decisions", R"({"status": "applied"})").json, "[]");
    EXPECT_EQ(call("enrichment_album_decisions", R"({"status": "Applied"})").json,
              R"("unknown decision status \"Applied\"")");
    // Statuses without rows are counted as 0 and not left out: one album in review, one without a
    // match and the three artists inserted above.
    EXPECT_EQ(call("enrichment_status").json,
              R"({"running":false,"stats":{"albums_applied":0,"albums_review":1,"albums_rejected":0,)"
              R"("albums_no_match":1,"artists_applied":0,"artists_review":3,"artists_rejected":0,"artists_no_match":0}})");
    EXPECT_EQ(call("get_track_musicbrainz_credits", R"({"trackId": 70})").json,
              R"([{"role":"instrument","name":"Ann","detail":"piano","artist_mbid":"x"},)"
              R"({"role":"composer","name":"Bo","detail":"","artist_mbid":null},)"
              R"({"role":"producer","name":"Zed","detail":"","artist_mbid":null}])");
    // A track id that does not exist is answered like a track without credits.
    EXPECT_EQ(call("get_track_musicbrainz_credits", R"({"trackId": 999})").json, "[]");
}

// A stored value of another type fails the read command with the database
// error naming its column; no partial answer is given.
TEST_F(EnrichmentCommandsTest, AValueOfAnotherTypeFailsTheListingsAndRecordsWithTheDatabaseError) {
    // SQLite keeps text that is no number as text even in an integer column, so 'many' is stored
    // as it stands. Each artist has one bad value, in a column that a different command reads.
    put("INSERT INTO musicbrainz_artist (artist_id, status, score, artist_mbid, name, country, album_evidence,"
        " matched_at) VALUES (1, 'review', 0.5, 'a', 'Alice', NULL, 'many', 5), (2, 'applied', 0.5, 'b', 'bob',"
        " X'00ff', 0, 5)");
    put("UPDATE musicbrainz_album SET matched_at = 'soon' WHERE album_id = 7");
    // Track 71 gets the bad name and track 70 a good one, so the final checks can show that the
    // fault stays with its own row.
    put("INSERT INTO track_credit (track_id, position, role, name, detail, artist_mbid) VALUES"
        " (70, 0, 'composer', 'Bo', '', NULL), (71, 0, 'composer', X'00ff', '', NULL)");
    struct Case {
        const char* command;
        const char* args;
        const char* column;
    };
    const Case cases[] = {
        {"enrichment_album_decisions", R"({"status": "review"})", "matched_at"},
        {"enrichment_artist_decisions", R"({"status": "review"})", "album_evidence"},
        {"get_artist_musicbrainz", R"({"artistId": 2})", "country"},
        {"get_track_musicbrainz_credits", R"({"trackId": 71})", "name"},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_TRUE(answer.json.starts_with(R"("database error: )")) << c.command << ": " << answer.json;
        // The column's name stands in quotes inside a JSON string, so each quote has a backslash
        // before it in the answer.
        EXPECT_NE(answer.json.find(std::string("\\\"") + c.column + "\\\""), std::string::npos)
            << c.command << ": " << answer.json;
    }
    // The rows beside them still read.
    EXPECT_EQ(call("get_track_musicbrainz_credits", R"({"trackId": 70})").json,
              R"([{"role":"composer","name":"Bo","detail":"","artist_mbid":null}])");
    // The listing filters by status, so the bad date of album 7, which is in review, does not
    // touch this one.
    EXPECT_EQ(call("enrichment_album_decisions", R"({"status": "no_match"})").ok, true);
}

TEST_F(EnrichmentCommandsTest, ReviewCommandsSendTheirEventsInOrder) {
    put("INSERT INTO musicbrainz_artist (artist_id, status, artist_mbid, name, album_evidence, matched_at)"
        " VALUES (1, 'review', 'a', 'Alice', 1, 5)");
    EXPECT_EQ(call("enrichment_reject_artist", R"({"artistId": 1})").json, "null");
    EXPECT_EQ(call("enrichment_reject_album", R"({"albumId": 7})").json, "null");
    // Album 9 has no decision to undo, yet the command answers null like the others.
    EXPECT_EQ(call("enrichment_undo_album", R"({"albumId": 9})").json, "null");
    EXPECT_EQ(call("enrichment_forget_artist", R"({"artistId": 1})").json, "null");
    std::vector<std::string> order;
    // Playlist events are left out, because what is checked here is the order of the enrichment,
    // artist and library ones.
    for (const auto& e : take_events())
        if (!e.starts_with("playlist:")) order.push_back(e);
    // Four commands give seven events. For an artist, enrichment:changed comes before
    // artist:updated here, the reverse of the order in which accepting artists sends them.
    EXPECT_EQ(order, (std::vector<std::string>{"enrichment:changed null", "artist:updated 1",
                                                "enrichment:changed null", "enrichment:changed null",
                                                "library:rescanned null", "enrichment:changed null",
                                                "artist:updated 1"}));
    // Rejecting keeps the row under a new status, while forgetting, checked on the next line,
    // deletes it.
    EXPECT_EQ(sql("SELECT status FROM musicbrainz_album WHERE album_id = 7"), "rejected\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_artist"), "0\n");
}

TEST_F(EnrichmentCommandsTest, ReviewWritesRetryABusyDatabaseAndNeverWaitForAScan) {
    {
        // A folder scan runs: the command answers at once all the same.
        scan::folder::ScanInFlight scan;
        EXPECT_EQ(call("enrichment_reject_album", R"({"albumId": 7})").json, "null");
    }
    // Drops the events of the rejection, so the later check for none concerns the failed command
    // alone.
    take_events();
    const auto held = tmp.path() / "held";
    // A second process takes the write lock with BEGIN IMMEDIATE, then creates the marker file and
    // sleeps with the transaction open. The order matters: the marker may appear only once the
    // lock is held.
    larkspin::test::Program holder({{"sqlite3", state->paths().profile_db_path(profile_id).string(), "BEGIN IMMEDIATE;",
                                     ".shell touch '" + held.string() + "'", ".shell sleep 120"},
                                    larkspin::test::program_env(tmp.path()), tmp.path() / "holder.out",
                                    tmp.path() / "holder.err"});
    // Without this wait the command could run before the other process has its lock and would then
    // succeed.
    ASSERT_TRUE(larkspin::test::wait_until([&] { return std::filesystem::exists(held); }));
    // Every attempt meets the held lock; SQLite need not wait five seconds per
    // attempt to show that.
    const db::ScopedBusyBudget busy_budget(std::chrono::milliseconds(50));
    EXPECT_EQ(call("enrichment_forget_album", R"({"albumId": 7})").json, R"("database error: database is locked")");
    using std::chrono::milliseconds;
    // Each pause doubles the one before, from 50 to 800 ms, 1550 ms in all. Five pauses lie
    // between six attempts, and the last failure is reported without another. The list is exact,
    // so the rejection during the scan cannot have paused either.
    EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(50), milliseconds(100), milliseconds(200),
                                                 milliseconds(400), milliseconds(800)}));
    // Nothing was written, so nothing may be announced.
    EXPECT_TRUE(take_events().empty());
    // Killing the process ends its open transaction and frees the lock, well before its sleep of
    // 120 seconds is over.
    holder.stop(SIGKILL);
    // The row is still there with the status from the first command, so the failed attempts to
    // forget it left no trace.
    EXPECT_EQ(sql("SELECT status FROM musicbrainz_album WHERE album_id = 7"), "rejected\n");
}

}  // namespace
}  // namespace larkspin::enrichment::test

// The catalogue walk against the stand-in's generated world: what one walk
// leaves in the mirror tables (read back by sqlite3), what a second walk asks
// for, the single-flight state with its cancel, and the failures that end a
// walk keeping what it committed.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/remote_library/mirror/catalogue_walk.hpp"
#include "app/remote_library/mirror/mirror_state.hpp"
#include "app/remote_library/mirror/mirror_fixture.hpp"
#include "platform/framework/event_bus.hpp"
#include "support/held_pool.hpp"
#include "support/wait.hpp"
#include "app/commands/album/album_commands.hpp"
#include "app/commands/library/library_commands.hpp"

namespace larkspin::test {
namespace {

namespace mirror = remote_library::mirror;

// The counts expected in the first two tests follow from this world: 100 albums of 20 tracks give
// 2000 album tracks, and the 30 singles bring remote_track to 2030 rows. Changing a number here
// changes those expectations.
constexpr std::string_view kWorld =
    R"({"libraries":3,"artists":40,"albums":100,"tracks_per_album":20,"singles":30,"clips":true})";

class CatalogueWalkTest : public MirrorTest {
protected:
    // A walk on a thread of its own, for the tests that act while it runs.
    std::thread walk_in_background(tl::expected<mirror::CatalogueMirrorReport, AppError>& out) {
        // The thread writes through a reference into the caller's variable, so that variable must
        // outlive the thread and may be read only after join(). Calling mirror::walk directly on
        // this thread leaves the harness's blocking thread free for commands sent meanwhile.
        return std::thread([this, &out] { out = mirror::walk(*harness.app); });
    }
    // False means the wait ran out. A caller with a walk in the background still has to join its
    // thread in that case.
    bool requested(std::string_view path) {
        return wait_until([&] { return requests_under(path) > 0; });
    }
};

TEST_F(CatalogueWalkTest, FirstWalkMirrorsTheWholeWorldAndReportsItsProgress) {
    generated(kWorld);
    const auto report = mirror();
    // Singles belong to no album, so they are reported as orphans: 100 x 20 = 2000 tracks mirrored
    // with their albums, and 30 beside them.
    EXPECT_TRUE(Succeeds(report, R"({"albums_seen":100,"albums_walked":100,"artists_seen":40,)"
                                 R"("tracks_mirrored":2000,"orphans_mirrored":30,"removed":0,"libraries":3,)"
                                 R"("feed_applied":0,"feed_unlinked":0,"cancelled":false,"already_running":false})"));
    // A comparison yields 0 or 1 in SQLite, so each sum() counts the rows for which it holds: all
    // 100 albums are stamped, and one has the folded title.
    EXPECT_EQ(sql("SELECT count(*), sum(mirrored_at IS NOT NULL), sum(sort_title = 'album 7') FROM remote_album"),
              "100|100|1");
    EXPECT_EQ(sql("SELECT count(*), sum(in_catalogue), sum(has_clip IS NOT NULL) FROM remote_track"), "2030|2030|2030");
    // A walk that applied no feed event stamps the libraries but leaves events_cursor NULL.
    EXPECT_EQ(sql("SELECT count(*), sum(mirrored_at IS NOT NULL), sum(events_cursor IS NULL) FROM remote_library"),
              "3|3|3");
    // The folded key files "Ärtist 1" with a local "Artist 1".
    EXPECT_EQ(sql("SELECT name, sort_key FROM remote_artist WHERE remote_id = 'artist-1'"), "Ärtist 1|artist 1");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track WHERE album_id IS NULL"), "30");

    const auto progress = event_payloads("remote:mirror-progress");
    // Fatal on purpose: front() and back() below are undefined on an empty list.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), R"({"phase":"artists","done":40,"total":0})");
    EXPECT_NE(std::find(progress.begin(), progress.end(), R"({"phase":"albums","done":100,"total":0})"),
              progress.end());
    // The last sweep event has counted album tracks and singles together, 2000 + 30.
    EXPECT_EQ(progress.back(), R"({"phase":"sweep","done":2030,"total":0})");

    const auto stats = call("remote_catalogue_stats");
    ASSERT_TRUE(stats.ok) << stats.json;
    // The fragment stops before mirrored_at, whose value is a time the test cannot predict; the
    // check after it asks just that the value is not null.
    EXPECT_NE(stats.json.find(R"("albums":100,"albums_mirrored":100,"tracks":2030,"artists":40,"libraries":3,)"),
              std::string::npos)
        << stats.json;
    EXPECT_EQ(stats.json.find(R"("mirrored_at":null)"), std::string::npos) << stats.json;
}

TEST_F(CatalogueWalkTest, SecondWalkFetchesNothingAndAChangedCountRefetchesThatAlbumAlone) {
    generated(kWorld);
    ASSERT_TRUE(mirror().ok);
    // Resets the peer's request counts, so the expectations below see the second walk alone.
    forget_requests();
    auto again = report_of(mirror());
    EXPECT_EQ(again["albums_walked"].dump(), "0");
    EXPECT_EQ(again["orphans_mirrored"].dump(), "0");
    // The trailing slash limits this to fetches of single albums; the listing, without it, is
    // counted separately below.
    EXPECT_EQ(requests_under("/api/v2/albums/"), 0);
    EXPECT_EQ(requests_under("/api/v2/tracks/"), 0);
    // The listings are always complete: one page of libraries, one of artists,
    // one of albums, one sweep page per library.
    EXPECT_EQ(requests_under("/api/v2/artists"), 1);
    EXPECT_EQ(requests_under("/api/v2/albums"), 1);

    // The server now lists album-7 with 21 songs against the stored song_count of 20, and that
    // difference is what makes the walk fetch it again. The album is mirrored whole, hence 21
    // tracks and not 1.
    edit(R"({"op":"add_track","album":"album-7"})");
    forget_requests();
    again = report_of(mirror());
    EXPECT_EQ(again["albums_walked"].dump(), "1");
    EXPECT_EQ(again["tracks_mirrored"].dump(), "21");
    EXPECT_EQ(requests_under("/api/v2/albums/"), 1);
    EXPECT_EQ(counters()["/api/v2/albums/album-7"].dump(), "1");
    EXPECT_EQ(sql("SELECT song_count, mirrored_at IS NOT NULL FROM remote_album WHERE remote_id = 'album-7'"), "21|1");
}

TEST_F(CatalogueWalkTest, AWalkWhileOneRunsAnswersAlreadyRunningAndACancelLetsTheCurrentAlbumCommit) {
    generated(R"({"libraries":1,"artists":2,"albums":6,"tracks_per_album":3})");
    // Holds back the answer for album-3 for 700 ms and then lets the real one through. The second
    // walk, the refused clear and both cancels below have to fall within that window.
    peer->plan(R"({"/api/v2/albums/album-3":[{"delay_ms":700,"pass":true}]})");
    // Starts as an error, so a walk that never stored its result cannot pass the check after the
    // join.
    tl::expected<mirror::CatalogueMirrorReport, AppError> first = tl::unexpected(AppError::other("not run"));
    auto worker = walk_in_background(first);
    if (!requested("/api/v2/albums/album-3")) {
        // FAIL() returns from the test, and destroying a thread that is still joinable ends the
        // process. The cancel shortens the wait for the join.
        mirror::request_cancel();
        worker.join();
        FAIL() << "the walk never reached album-3";
    }

    // Being second is a success and not an error: the report is all zeros with already_running
    // set, and the running walk is not disturbed.
    EXPECT_TRUE(Succeeds(mirror(), R"({"albums_seen":0,"albums_walked":0,"artists_seen":0,"tracks_mirrored":0,)"
                                   R"("orphans_mirrored":0,"removed":0,"libraries":0,"feed_applied":0,)"
                                   R"("feed_unlinked":0,"cancelled":false,"already_running":true})"));
    EXPECT_FALSE(call("remote_clear_catalogue").ok);
    EXPECT_TRUE(Succeeds(call("remote_cancel_catalogue_mirror"), "true"));
    // Asking again while the walk is still running answers true as well; the answer tells whether
    // there is a walk to cancel, not whether this call was the first.
    EXPECT_TRUE(Succeeds(call("remote_cancel_catalogue_mirror"), "true"));
    worker.join();
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_TRUE(first->cancelled);
    // album-3 was being fetched when the cancel came and is still committed, so albums 1 to 3 are
    // stamped and 4 to 6 are left for the next walk.
    EXPECT_EQ(first->albums_walked, 3);
    EXPECT_EQ(sql("SELECT group_concat(remote_id) FROM remote_album WHERE mirrored_at IS NOT NULL"),
              "album-1,album-2,album-3");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track WHERE album_id = 'album-3'"), "3");
    EXPECT_TRUE(Succeeds(call("remote_cancel_catalogue_mirror"), "false"));

    // The next walk fetches exactly the albums the cancel left.
    forget_requests();
    EXPECT_EQ(report_of(mirror())["albums_walked"].dump(), "3");
    // A path that was not requested has no counter and reads as null.
    EXPECT_EQ(counters()["/api/v2/albums/album-3"].dump(), "null");
}

TEST_F(CatalogueWalkTest, ACancelReachesAWalkAskedForBeforeIt) {
    generated(R"({"libraries":1,"artists":2,"albums":3,"tracks_per_album":2})");
    // The harness's one blocking thread is busy: the walk waits in the queue, yet
    // it is held from its request on, so the cancel reaches it.
    std::future<Answer> answered;
    {
        // The inner scope matters: the pool is released at its closing brace, and not until then
        // can the queued walk start and see its cancel.
        HeldPool held(*harness.app->runtime, 1);
        ASSERT_TRUE(held.held());
        answered = harness.start("remote_mirror_catalogue");
        EXPECT_TRUE(Succeeds(call("remote_cancel_catalogue_mirror"), "true"));
    }
    // The wait is bounded because get() alone would block for good if the walk never ran.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto report = report_of(answered.get());
    EXPECT_EQ(report["cancelled"].dump(), "true");
    EXPECT_EQ(report["albums_walked"].dump(), "0");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_album WHERE mirrored_at IS NOT NULL"), "0");
    EXPECT_TRUE(Succeeds(call("remote_cancel_catalogue_mirror"), "false"));
    // The cancel ended with the walk it was meant for; the next one runs to completion.
    EXPECT_EQ(report_of(mirror())["albums_walked"].dump(), "3");
}

TEST_F(CatalogueWalkTest, AnOfflineCallIsRefusedAtOnceAndHoldsNothing) {
    generated(R"({"libraries":1,"albums":1,"tracks_per_album":1})");
    offline::set_offline(true);
    {
        // Every blocking thread is busy: the refusal still comes at once, and
        // no walk is held meanwhile for a cancel to find.
        HeldPool held(*harness.app->runtime, 1);
        ASSERT_TRUE(held.held());
        auto answered = harness.start("remote_mirror_catalogue");
        // The pool is held until the end of this scope, so an answer within the five seconds
        // cannot have needed a blocking thread.
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_TRUE(Fails(answered.get(), R"({"kind":"offline","message":"offline mode is enabled","params":{}})"));
        EXPECT_TRUE(Succeeds(call("remote_cancel_catalogue_mirror"), "false"));
    }
    offline::set_offline(false);
    EXPECT_EQ(report_of(mirror())["albums_walked"].dump(), "1");
}

TEST_F(CatalogueWalkTest, ClearKeepsTracksUserDataNeedsOutsideTheCatalogue) {
    generated(R"({"libraries":2,"artists":2,"albums":3,"tracks_per_album":2})");
    ASSERT_TRUE(mirror().ok);
    put("INSERT INTO remote_playlist (remote_id, name, created_at, updated_at) VALUES ('p', 'P', 0, 0)");
    put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES ('p', 0, 't-1-1')");
    // The second row stars an album under the id of a track. It must not protect that track: after
    // the clear t-1-1 and t-2-1 remain, and t-3-1 is gone.
    put("INSERT INTO remote_favorite (entity_type, entity_id, starred_at) VALUES ('track', 't-2-1', 0), "
        "('album', 't-3-1', 0)");
    EXPECT_TRUE(Succeeds(call("remote_clear_catalogue"), "null"));
    EXPECT_EQ(sql("SELECT group_concat(remote_id || ':' || in_catalogue) FROM remote_track"), "t-1-1:0,t-2-1:0");
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_album) + (SELECT count(*) FROM remote_artist)"), "0");
    // The library rows survive a clear, but their sweep time and feed position are reset, so the
    // next walk starts from nothing.
    EXPECT_EQ(sql("SELECT count(*), sum(mirrored_at IS NULL AND events_cursor IS NULL) FROM remote_library"), "2|2");
    // Two track rows are still stored here, yet tracks is 0: rows outside the catalogue are not
    // counted.
    EXPECT_TRUE(Succeeds(call("remote_catalogue_stats"), R"({"albums":0,"albums_mirrored":0,"tracks":0,)"
                                                         R"("artists":0,"libraries":2,"mirrored_at":null})"));
    // Everything is walked afresh.
    EXPECT_EQ(report_of(mirror())["albums_walked"].dump(), "3");
}

TEST_F(CatalogueWalkTest, TheLibraryListsShowTheMirroredRows) {
    commands::register_album_browse_commands(harness.table);
    commands::register_browse_commands(harness.table);
    commands::register_library_browse_commands(harness.table);
    commands::register_library_track_commands(harness.table);
    commands::register_track_commands(harness.table);
    generated(R"({"libraries":1,"artists":2,"albums":3,"tracks_per_album":2,"singles":1})");
    ASSERT_TRUE(mirror().ok);
    const auto count = [](const std::string& json, std::string_view needle) {
        std::size_t n = 0;
        for (auto at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) ++n;
        return n;
    };
    const auto albums = call("list_library_albums");
    ASSERT_TRUE(albums.ok) << albums.json;
    EXPECT_EQ(count(albums.json, R"("source":"remote")"), 3u) << albums.json;
    const auto tracks = call("list_library_tracks");
    ASSERT_TRUE(tracks.ok) << tracks.json;
    // Three albums of two tracks and one single: 3 x 2 + 1 = 7.
    EXPECT_EQ(count(tracks.json, R"("source":"remote")"), 7u) << tracks.json;
}

TEST_F(CatalogueWalkTest, RefusalsLeaveTheStateIdle) {
    generated(R"({"libraries":1,"albums":1,"tracks_per_album":1})");
    offline::set_offline(true);
    EXPECT_TRUE(Fails(mirror(), R"({"kind":"offline","message":"offline mode is enabled","params":{}})"));
    offline::set_offline(false);
    sign_out(*state);
    EXPECT_TRUE(Fails(mirror(), R"("not signed in to a remote server")"));
    sign_in_here();
    // Had either refusal left a walk marked as running, this one would answer already_running with
    // 0 albums walked.
    EXPECT_EQ(report_of(mirror())["albums_walked"].dump(), "1");
}

// Progress is advisory: a listener that fails on it leaves the walk as it
// would be without it.
TEST_F(CatalogueWalkTest, AProgressEventThatCannotBeDeliveredIsIgnored) {
    generated(R"({"libraries":1,"artists":2,"albums":2,"tracks_per_album":2})");
    auto refusing = harness.app->events->listen(
        "remote:mirror-progress", [](const framework::Event&) { throw std::runtime_error("listener gone"); });
    const auto report = report_of(mirror());
    EXPECT_EQ(report["artists_seen"].dump(), "2");
    EXPECT_EQ(report["albums_walked"].dump(), "2");
    EXPECT_EQ(sql("SELECT count(*), sum(in_catalogue) FROM remote_track"), "4|4");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_library WHERE mirrored_at IS NOT NULL"), "1");
}

TEST_F(CatalogueWalkTest, FailuresEndTheWalkKeepingWhatWasCommitted) {
    // The id "." is a dot segment, which URL handling removes from a path, so it cannot name an
    // album in a request. Album a is listed before it and is committed by the time the walk fails.
    world(R"({"catalogue":{"libraries":[{"id":"L","name":"Lib"}],"albums":[)"
          R"({"id":"a","title":"A","library_id":"L","songs":[{"id":"s1","title":"One"}]},)"
          R"({"id":".","title":"Dot","library_id":"L","songs":[]}]}})");
    EXPECT_TRUE(Fails(mirror(), R"("the server sent an identifier that cannot be used in a request path")"));
    // The parentheses are needed because || binds tighter than IS NOT NULL. Both albums have a row
    // from the listing, but the one whose fetch was refused carries no stamp.
    EXPECT_EQ(sql("SELECT group_concat(remote_id || ':' || (mirrored_at IS NOT NULL)) FROM remote_album"), "a:1,.:0");

    peer->plan(R"({"/api/v2/artists":[{"body":"[{\"id\":7}]","headers":[["Content-Type","application/json"]]}]})");
    const auto malformed = mirror();
    ASSERT_FALSE(malformed.ok);
    // rfind with position 0 is a prefix test; the parser's own wording after the prefix is left
    // open.
    EXPECT_EQ(malformed.json.rfind(R"("artist listing failed: malformed response body: )", 0), 0u) << malformed.json;

    peer->plan(R"({"/api/v2/libraries":[{"status":503,"json":{"code":"busy","message":"later"}}]})");
    EXPECT_TRUE(Fails(mirror(), R"("library list failed: 503 busy: later")"));
}

// The stored rows are read by column name: a stored count or id of another type
// fails the walk with the column's name, where it once read as 0 or as an empty
// id and refetched the album or deleted a listed artist.
TEST_F(CatalogueWalkTest, AStoredValueOfAnotherTypeFailsTheWalk) {
    generated(R"({"libraries":1,"artists":2,"albums":2,"tracks_per_album":1})");
    report_of(mirror());
    const auto fails_naming = [&](std::string_view column) {
        const auto answer = mirror();
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.json.find(column), std::string::npos) << answer.json;
    };
    put("UPDATE remote_album SET song_count = 'many' WHERE remote_id = 'album-1'");
    fails_naming("song_count");
    // Restores the true count, one track per album, so the next failure can come only from the
    // artist ids.
    put("UPDATE remote_album SET song_count = 1");
    // The cast keeps the bytes and changes the storage type; in SQLite a blob never equals a text,
    // even one with the same bytes.
    put("UPDATE remote_artist SET remote_id = CAST(remote_id AS BLOB)");
    fails_naming("remote_id");
    // The sweep's held tracks: a blob id once read as the text it spells, so the
    // track counted as held and was neither fetched nor marked.
    put("DELETE FROM remote_artist WHERE typeof(remote_id) = 'blob'");
    put("UPDATE remote_track SET remote_id = CAST(remote_id AS BLOB) WHERE rowid = (SELECT min(rowid) FROM remote_track)");
    fails_naming("remote_id");
}

// The statistics read each count and the oldest sweep by column name: a sweep
// time stored as text fails them, where it once answered a "mirrored_at" of 0.
TEST_F(CatalogueWalkTest, AStoredSweepTimeOfAnotherTypeFailsTheStatistics) {
    generated(R"({"libraries":2,"artists":1,"albums":1,"tracks_per_album":1})");
    ASSERT_TRUE(mirror().ok);
    put("UPDATE remote_library SET mirrored_at = 'soon'");
    const auto stats = call("remote_catalogue_stats");
    EXPECT_FALSE(stats.ok) << stats.json;
    EXPECT_NE(stats.json.find("mirrored_at"), std::string::npos) << stats.json;
}

TEST_F(CatalogueWalkTest, AServerThatDiesMidWalkLeavesTheCommittedAlbumsForTheNextWalk) {
    constexpr std::string_view kSmall = R"({"libraries":1,"artists":1,"albums":6,"tracks_per_album":2})";
    generated(kSmall);
    peer->plan(R"({"/api/v2/albums/album-3":[{"hang":true}]})");
    // Starts as a success, the reverse of the cancel test, so the check for an error fails unless
    // the walk stored one.
    tl::expected<mirror::CatalogueMirrorReport, AppError> first = mirror::CatalogueMirrorReport{};
    auto worker = walk_in_background(first);
    // Kept in a variable and asserted after the join, since a fatal assertion here would return
    // with the thread still joinable.
    const bool reached = requested("/api/v2/albums/album-3");
    // Must come before the join: album-3 is never answered, and it is the loss of the server that
    // ends the walk's request.
    peer.reset();
    worker.join();
    ASSERT_TRUE(reached);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().to_string().rfind("album fetch failed: ", 0), 0u) << first.error().to_string();
    EXPECT_EQ(sql("SELECT group_concat(remote_id) FROM remote_album WHERE mirrored_at IS NOT NULL"), "album-1,album-2");

    std::filesystem::create_directories(tmp.path() / "peer2");
    peer = std::make_unique<CompanionServer>(tmp.path() / "peer2", tmp.path() / "media");
    sign_in_here();
    // The same world again, so albums 1 and 2 match their stored rows and 6 - 2 = 4 are left to
    // walk.
    generated(kSmall);
    EXPECT_EQ(report_of(mirror())["albums_walked"].dump(), "4");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_album WHERE mirrored_at IS NULL"), "0");
}

TEST_F(CatalogueWalkTest, TheSweepFetchesOpenClipStatesAndThePurgeSparesReferencedTracks) {
    generated(R"({"libraries":2,"artists":1,"albums":2,"tracks_per_album":2,"singles":2,"clips":true})");
    ASSERT_TRUE(mirror().ok);
    // NULL marks a clip state as not yet known; the sweep fetches such a track singly and counts
    // it under orphans_mirrored.
    put("UPDATE remote_track SET has_clip = NULL WHERE remote_id = 'single-2'");
    put("INSERT INTO remote_rating (entity_type, entity_id, rating, updated_at) VALUES ('track', 't-2-1', 3, 0)");
    edit(R"({"op":"remove_track","track":"t-1-1"})");
    edit(R"({"op":"remove_track","track":"t-2-1"})");
    forget_requests();
    const auto report = report_of(mirror());
    EXPECT_EQ(report["orphans_mirrored"].dump(), "1");
    // Two tracks left the server but one row is removed: t-2-1 has a rating, so it stays with
    // in_catalogue 0 and is not counted.
    EXPECT_EQ(report["removed"].dump(), "1");
    EXPECT_EQ(counters()["/api/v2/tracks/single-2"].dump(), "1");
    EXPECT_EQ(sql("SELECT has_clip IS NOT NULL FROM remote_track WHERE remote_id = 'single-2'"), "1");
    EXPECT_EQ(sql("SELECT group_concat(remote_id || ':' || in_catalogue) FROM remote_track "
                  "WHERE remote_id IN ('t-1-1', 't-2-1')"),
              "t-2-1:0");
}

TEST_F(CatalogueWalkTest, AFullLastPageCostsOneEmptyPageMore) {
    // With 200 artists the first page is full and a second, empty one has to confirm the end; 199
    // fall short of a full page and end the listing at once. The second round also shows the
    // artist no longer listed being deleted.
    for (const auto& [artists, pages] : {std::pair{200, 2}, std::pair{199, 1}}) {
        generated(R"({"libraries":1,"artists":)" + std::to_string(artists) + "}");
        forget_requests();
        EXPECT_EQ(report_of(mirror())["artists_seen"].dump(), std::to_string(artists));
        EXPECT_EQ(requests_under("/api/v2/artists"), pages) << artists;
        EXPECT_EQ(sql("SELECT count(*) FROM remote_artist"), std::to_string(artists));
    }
}

TEST_F(CatalogueWalkTest, AnExpiredTokenIsRefreshedOnceMidWalk) {
    generated(R"({"libraries":1,"artists":1,"albums":2,"tracks_per_album":2})");
    ASSERT_TRUE(peer->control("expire", "{}"));
    EXPECT_EQ(report_of(mirror())["albums_walked"].dump(), "2");
    // One refresh serves the whole walk, though it makes several requests after the token expired.
    EXPECT_EQ(requests_under("/api/v2/auth/refresh"), 1);
}

}  // namespace
}  // namespace larkspin::test

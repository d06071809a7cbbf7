// The push pass against the companion stand-in: the request of every kind, the
// batch limit, passing failures and refusals, adoption of server ids, one pass
// at a time, and the faults a pass must survive without losing or doubling a
// change.
#include "app/remote/changes/drain.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/preferences/offline.hpp"
#include "app/remote/changes/change_fixture.hpp"
#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/sync_pass.hpp"
#include "app/state/activation.hpp"
#include "core/base/clock.hpp"
#include "core/db/sqlite.hpp"
#include "support/log_capture.hpp"
#include "support/dirs.hpp"

namespace larkspin::test {
namespace {

using namespace remote::mutation;

std::string text(const wire::Value& v) { return v.if_string() ? *v.if_string() : std::string(); }

class DrainTest : public ChangeQueueTest {
protected:
    // Signing in comes after the base SetUp and before each test: these passes need a bound
    // server, unlike those of the command tests.
    void SetUp() override {
        ChangeQueueTest::SetUp();
        sign_in_here();
    }
    void TearDown() override { offline::set_offline(false); }

    // Queues the changes directly; their operation ids in order.
    std::vector<std::string> queue(const std::vector<Mutation>& changes) {
        std::vector<std::string> ids;
        auto pool = state->profile_pool();
        EXPECT_TRUE(pool);
        // One write transaction holds the whole list, so a pass sees either none of the changes or
        // all of them, with ids in list order.
        auto tx = state::profile_setting_write_lock(**pool);
        EXPECT_TRUE(tx);
        for (const auto& change : changes) {
            auto id = enqueue(**tx, change);
            EXPECT_TRUE(id);
            // A failed enqueue still adds an entry, so that ids[i] keeps belonging to changes[i].
            ids.push_back(id ? *id : "");
        }
        EXPECT_TRUE(tx->commit());
        return ids;
    }
    void pass() {
        auto done = remote::drain::push_pending(access);
        EXPECT_TRUE(done) << done.error().to_string();
    }
    // Sync and auth requests are filtered out, so a token refresh or a journal read does not
    // disturb the counts. An entry is method, target and body joined by spaces; with an empty body
    // it ends in a space, which is why the expected strings do too.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& r : peer->requests())
            if (text(r["path"]).starts_with("/api/v2/") && !text(r["path"]).starts_with("/api/v2/sync") &&
                !text(r["path"]).starts_with("/api/v2/auth"))
                out.push_back(text(r["method"]) + " " + text(r["target"]) + " " + text(r["body"]));
        return out;
    }
    // The keys are a method and a path. Answers in a list are used up in order, so a list of two
    // serves two successive requests to that path.
    void plan(std::string_view json) { peer->plan(json); }
    // The first sync takes the (empty) snapshot; later ones read the journal.
    void bootstrap() {
        // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
        ASSERT_TRUE(remote::sync::run_pass(access));
        ASSERT_TRUE(peer->control("clear_requests"));
    }
    // The server's count of operations it carried out. A resend under an operation id it already
    // knows does not raise it, so together with sent() it tells a repeated request from a repeated
    // effect.
    std::int64_t applied() const {
        const auto snapshot = peer->world();  // if_int() points into it, so it is kept
        const auto* n = snapshot["applied"].if_int();
        return n ? *n : 0;
    }
};

TEST_F(DrainTest, EveryKindSendsItsMethodPathHeadersAndBody) {
    world(R"({"tracks":{"t-1":{"id":"t-1","title":"Old"}},"playlists":{"pl-1":{"name":"P","track_ids":["y"]},)"
          R"("pl-2":{"name":"Q","track_ids":[]}},"shares":{"sh-1":{"track_ids":["a"],"description":"x"}},)"
          R"("playlists_next":7,"shares_next":3})");
    // Fourteen changes for twelve kinds: favorites appear switched on and off, and playlist
    // updates appear with most fields set and with none. The id "a b/c" holds a space and a slash,
    // which cannot stand unescaped in a single path segment.
    const auto ids = queue({
        SetFavorite{"track", "a b/c", true},
        SetFavorite{"album", "al", false},
        SetRating{"track", "t-1", 4},
        ClearRating{"track", "t-1"},
        CreatePlaylist{"local:p1", "Mix", {"a", "b"}},
        UpdatePlaylist{"pl-1", "N", std::nullopt, true, {"x"}, {0}, true},
        DeletePlaylist{"pl-1"},
        Scrobble{"t-1", true, 1700000000000},
        SaveQueue{{"a"}, std::nullopt, 1500, "desk"},
        CreateShare{"local:s1", {"a"}, "d", std::nullopt},
        UpdateShare{"sh-1", std::nullopt, 5, true, false},
        DeleteShare{"sh-1"},
        UpdateTrackMetadata{"t-1", "T", std::vector<std::string>{"A"}, std::nullopt, 2001, 1, std::nullopt},
        UpdatePlaylist{"pl-2", std::nullopt, std::nullopt, std::nullopt, {}, {}, false},
    });
    // Gives the track edit a mirror row to update. The album is not part of the edit and has to
    // survive it.
    put("INSERT INTO remote_track (remote_id, title, album, cached_at) VALUES ('t-1', 'Old', 'Alb', 0)");
    pass();
    std::ifstream in(source_dir() / "tests/app/remote/changes/golden/drain_requests.txt");
    std::vector<std::string> golden;
    // One request per line, in sending order. If the golden file cannot be opened the list stays
    // empty and the comparison fails instead of passing unnoticed.
    for (std::string line; std::getline(in, line);) golden.push_back(line);
    EXPECT_EQ(sent(), golden);
    std::size_t i = 0;
    for (const auto& r : peer->requests()) {
        // Unlike sent(), this loop skips no sync or auth request, so an extra one would shift the
        // pairing of requests with ids and fail here.
        if (!text(r["path"]).starts_with("/api/v2/")) continue;
        // Checked with ASSERT because ids[i] on the next line would otherwise read past the end.
        ASSERT_LT(i, ids.size());
        EXPECT_EQ(text(r["headers"]["x-larkspin-operation-id"]), ids[i]);
        EXPECT_EQ(text(r["headers"]["x-larkspin-device-id"]), "device-1");
        EXPECT_EQ(text(r["headers"]["authorization"]), "Bearer access-1");
        ++i;
    }
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
    // Each of the fourteen changes took effect once, including the playlist update that carries no
    // fields.
    EXPECT_EQ(applied(), 14);
    // The track edit stores the server's answer.
    EXPECT_EQ(sql("SELECT title || '|' || artist || '|' || year || '|' || track_no || '|' || album FROM remote_track"),
              "T|A|2001|1|Alb");
}

TEST_F(DrainTest, APassSendsAtMostAHundredInIdOrder) {
    std::vector<Mutation> many;
    // 150 is more than one batch and less than two, so the second pass has to finish the rest.
    for (int i = 1; i <= 150; ++i) many.push_back(SetFavorite{"track", "f" + std::to_string(i), true});
    queue(many);
    pass();
    const auto first = sent();
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first.front(), "PUT /api/v2/favorites/track/f1 ");
    EXPECT_EQ(first.back(), "PUT /api/v2/favorites/track/f100 ");
    // Lowest id, highest id and count in one value: exactly rows 1 to 100 left, with no gap in
    // what remains.
    EXPECT_EQ(sql("SELECT min(id) || '-' || max(id) || '/' || count(*) FROM remote_mutation"), "101-150/50");
    pass();
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
}

TEST_F(DrainTest, APassingFailureHoldsTheRestBackAndARefusalIsSetAside) {
    queue({SetFavorite{"track", "f1", true}, SetFavorite{"track", "f2", true}, SetFavorite{"track", "f3", true}});
    // The same change meets both sorts of trouble: first a 503, which may pass, then a 422, which
    // is final.
    plan(R"({"PUT /api/v2/favorites/track/f2":[{"status":503,"json":{"code":"busy","message":"later"}},)"
         R"({"status":422,"json":{"code":"conflict","message":"no"}}]})");
    pass();
    EXPECT_EQ(sent().size(), 2u);
    // f1 was accepted and its row is gone. f2 has one counted attempt and is still pending,
    // because failed_at is NULL. f3 was never tried: sending it past a waiting change would break
    // the order.
    EXPECT_EQ(sql("SELECT id, attempt_count, last_error, failed_at IS NULL FROM remote_mutation ORDER BY id"),
              "2|1|503 busy: later|1\n3|0|NULL|1");
    pass();
    // The refusal marks f2 as failed with its second attempt. A failed row no longer blocks the
    // queue, so f3 goes out in the same pass and leaves the table.
    EXPECT_EQ(sql("SELECT id, attempt_count, last_error, failed_at IS NOT NULL FROM remote_mutation ORDER BY id"),
              "2|2|422 conflict: no|1");
    EXPECT_EQ(sent().back(), "PUT /api/v2/favorites/track/f3 ");
    pass();  // a failed row is never sent again
    // Two requests from the first pass (f1, f2) and two from the second (f2, f3); the third pass
    // added none.
    EXPECT_EQ(sent().size(), 4u);
    EXPECT_TRUE(Succeeds(call("remote_discard_failed_changes", "{}"), "1"));
}

TEST_F(DrainTest, CreationsMadeOfflineAreAdoptedWithTheirTracksAndQueuedEdits) {
    // The snapshot is taken before anything is queued, so the sync passes at the end read our own
    // changes back from the journal.
    bootstrap();
    offline::set_offline(true);
    const auto playlist = call("remote_create_playlist", R"({"name":"Mix","trackIds":["A","B"]})");
    const auto share = call("remote_create_share", R"({"trackIds":["A"],"description":"d"})");
    ASSERT_TRUE(playlist.ok && share.ok);
    // playlist.json is already a quoted JSON string, so it is spliced in without further quotes.
    // The edit is queued against the placeholder, as the playlist has no server id yet.
    ASSERT_TRUE(call("remote_add_playlist_tracks", R"({"playlistId":)" + playlist.json + R"(,"trackIds":["C"]})").ok);
    ASSERT_TRUE(call("remote_update_share", R"({"shareId":)" + share.json + R"(,"expiresAt":9})").ok);
    settle();
    EXPECT_TRUE(sent().empty());
    offline::set_offline(false);
    pass();
    // All four go out in one pass. The edits were queued under placeholder ids but are sent to
    // pl-1 and sh-1, so each accepted creation renames the pending rows that follow before they
    // are sent.
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          R"(POST /api/v2/playlists {"name":"Mix","track_ids":["A","B"]})",
                          R"(POST /api/v2/shares {"description":"d","expires_at":null,"track_ids":["A"]})",
                          R"(PATCH /api/v2/playlists/pl-1 {"add":["C"]})",
                          R"(PATCH /api/v2/shares/sh-1 {"expires_at":9})",
                      }));
    // A and B came with the creation and C with the later edit; all three now hang under the
    // server's id.
    EXPECT_EQ(sql("SELECT remote_id || ':' || (SELECT group_concat(track_remote_id, '') FROM remote_playlist_track) "
                  "FROM remote_playlist"),
              "pl-1:ABC");
    EXPECT_EQ(sql("SELECT remote_id || ' ' || url || ' ' || expires_at FROM remote_share"),
              "sh-1 https://share.example/sh-1 9");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
    // The echoes of our own changes leave one row each.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(remote::sync::run_pass(access));
    // Read "131" as one playlist, three track rows and one share. An echo stored as a second copy
    // would raise one of the digits.
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_playlist) || (SELECT count(*) FROM remote_playlist_track) || "
                  "(SELECT count(*) FROM remote_share)"),
              "131");
}

TEST_F(DrainTest, ACreationWhoseServerCopyIsMirroredAlreadyKeepsTheServerCopy) {
    const auto ids = queue({CreateShare{"local:s", {"A"}, std::nullopt, std::nullopt}});
    // Both rows exist before the pass, as if a sync had already mirrored the new share while its
    // creation was still queued. Renaming the placeholder to sh-1 would then collide with the row
    // that is there.
    put("INSERT INTO remote_share (remote_id, created_at, updated_at) VALUES ('local:s', 0, 0), ('sh-1', 0, 0)");
    put("INSERT INTO remote_share_track (share_remote_id, position, track_remote_id) VALUES ('local:s', 0, 'A')");
    pass();
    // The placeholder row is dropped, and the server copy takes the url from the answer.
    EXPECT_EQ(sql("SELECT remote_id || ' ' || url FROM remote_share"), "sh-1 https://share.example/sh-1");
    // The placeholder's tracks go with it and are not moved over to sh-1.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_share_track"), "0");
}

TEST_F(DrainTest, ACreationAnsweredInOurNamespaceOrWithoutAnIdIsRefused) {
    queue({CreatePlaylist{"local:a", "A", {}}, CreatePlaylist{"local:b", "B", {}},
           UpdatePlaylist{"local:a", "x", std::nullopt, std::nullopt, {}, {}, false}});
    // The first answer names an id with the placeholder prefix, which later code would take for
    // something never sent. The second is a success without any id, so there is nothing to rename
    // to.
    plan(R"({"POST /api/v2/playlists":[{"status":201,"json":{"id":"local:x"}},{"status":201,"json":{"url":"u"}}]})");
    pass();
    EXPECT_EQ(sql("SELECT id, last_error FROM remote_mutation ORDER BY id"),
              "1|the server named the creation inside the local placeholder namespace\n"
              "2|malformed response body: missing field `id` at line 1 column 12\n"
              "3|the playlist this edit belongs to was never created on the server");
    // Only the two creations were sent. The edit of local:a fails without a request, because its
    // playlist has no server id.
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(DrainTest, ChangesSettledWithoutARequest) {
    // Four rows, two outcomes. ".." would step up a level as a path segment, and the share update
    // belongs to a creation that is not there, so rows 1 and 4 are marked with an error. Deleting
    // a placeholder the server never saw leaves nothing to do, so rows 2 and 3 simply disappear.
    queue({SetFavorite{"track", "..", true}, DeletePlaylist{"local:gone"}, DeleteShare{"local:gone"},
           UpdateShare{"local:s", "d", std::nullopt, false, false}});
    pass();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(sql("SELECT id, last_error FROM remote_mutation ORDER BY id"),
              "1|the server sent an identifier that cannot be used in a request path\n"
              "4|the share this edit belongs to was never created on the server");
}

TEST_F(DrainTest, TwoSpawnedPassesRunOneAfterTheOther) {
    queue({SetFavorite{"track", "f1", true}, SetFavorite{"track", "f2", true}});
    // The delay keeps the first pass waiting on f1 while the second is started. Two passes running
    // side by side would send f1 twice or f2 too early.
    plan(R"({"PUT /api/v2/favorites/track/f1":[{"delay_ms":300,"pass":true}]})");
    remote::drain::spawn_drain(*harness.app);
    remote::drain::spawn_drain(*harness.app);
    settle();
    EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /api/v2/favorites/track/f1 ", "PUT /api/v2/favorites/track/f2 "}));
    EXPECT_EQ(applied(), 2);
}

TEST_F(DrainTest, TheBackgroundPassOnlyLogsAMissingProfile) {
    auto& logs = LogCapture::instance();
    // The log capture is shared with other tests, so the line is counted before and after instead
    // of being expected once.
    const auto logged = logs.count("could not push the queue after a local change");
    state::deactivate(*state);
    // Called directly and not spawned, so the log line has been written by the time it returns.
    remote::drain::drain_task(access);
    EXPECT_EQ(logs.count("could not push the queue after a local change"), logged + 1);
    EXPECT_NE(logs.text().rfind("no profile is currently active"), std::string::npos);
}

TEST_F(DrainTest, AStandInKilledMidDrainLosesNothingAndResendsNothingAccepted) {
    queue({SetFavorite{"track", "f1", true}, SetFavorite{"track", "f2", true}, SetFavorite{"track", "f3", true},
           SetFavorite{"track", "f4", true}});
    // The server logs the third request but does not answer it, which leaves the change neither
    // accepted nor refused.
    plan(R"({"PUT /api/v2/favorites/track/f3":[{"hang":true}]})");
    // push_pending blocks on the hanging request, so it needs a thread of its own while the server
    // is taken away.
    auto draining = std::async(std::launch::async, [&] { return remote::drain::push_pending(access); });
    // Bounds the polling loop: if the third request never arrives, the ASSERT after it fails
    // instead of the loop spinning on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent().size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(sent().size(), 3u);
    peer.reset();  // the server dies with the third request unanswered
    ASSERT_EQ(draining.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // A lost connection is no error of the pass itself: it is recorded on the row and the pass
    // ends normally.
    EXPECT_TRUE(draining.get());
    // f1 and f2 were accepted and are gone, f3 has one counted attempt, and f4 was held back
    // behind it.
    EXPECT_EQ(sql("SELECT id, attempt_count FROM remote_mutation ORDER BY id"), "3|1\n4|0");
    // A server back at another address gets the rest, in order, and nothing sent before.
    std::filesystem::create_directories(tmp.path() / "peer2");
    peer = std::make_unique<CompanionServer>(tmp.path() / "peer2", tmp.path() / "media");
    // The new server listens elsewhere, so the profile has to be bound again before the next pass.
    sign_in_here();
    pass();
    // The new log starts empty, so f1 or f2 would show here if they were sent a second time.
    EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /api/v2/favorites/track/f3 ", "PUT /api/v2/favorites/track/f4 "}));
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
}

TEST_F(DrainTest, AnExpiredTokenIsRefreshedOnceAndTheChangeResentUnderItsId) {
    const auto ids = queue({SetFavorite{"track", "f1", true}});
    // Only the access token is expired, so the refresh still works.
    ASSERT_TRUE(peer->control("expire", R"({"access":"access-1"})"));
    pass();
    std::vector<std::string> op_ids;
    for (const auto& r : peer->requests())
        if (text(r["path"]) == "/api/v2/favorites/track/f1")
            op_ids.push_back(text(r["headers"]["x-larkspin-operation-id"]));
    EXPECT_EQ(op_ids.size(), 2u);
    // The refused request and its repeat carry the same operation id, which lets the server see
    // them as one change.
    for (const auto& id : op_ids) EXPECT_EQ(id, ids[0]);
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
}

TEST_F(DrainTest, ARefusedRefreshLeavesTheChangesPending) {
    queue({SetFavorite{"track", "f1", true}, SetFavorite{"track", "f2", true}});
    plan(R"({"POST /api/v2/auth/refresh":[{"status":401,"json":{"code":"invalid_grant","message":"no"}}]})");
    ASSERT_TRUE(peer->control("expire", "{}"));
    pass();
    // The refused refresh costs f1 one attempt but does not mark it failed, and f2 is not tried.
    // Both stay pending.
    EXPECT_EQ(sql("SELECT id, attempt_count, failed_at IS NULL FROM remote_mutation ORDER BY id"), "1|1|1\n2|0|1");
}

TEST_F(DrainTest, ALocalCommitFailureAfterAcceptanceResendsUnderTheSameIdAndAppliesOnce) {
    const auto ids = queue({Scrobble{"t-1", true, 5}});
    // Blocks the delete that takes an accepted change off the queue, so the server has applied the
    // scrobble while the local row remains.
    put("CREATE TRIGGER refuse_settle BEFORE DELETE ON remote_mutation BEGIN SELECT RAISE(ABORT, 'injected'); END");
    auto failed = remote::drain::push_pending(access);
    // A local database fault is returned as an error, unlike the refused or lost requests above,
    // which are only recorded on their rows.
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().to_string().find("database error: "), std::string::npos);
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "1");
    put("DROP TRIGGER refuse_settle");
    pass();
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
    EXPECT_EQ(sent().size(), 2u);
    // Sent twice but applied once: the repeat carries the stored operation id, so the server does
    // not add a second scrobble.
    EXPECT_EQ(applied(), 1);
    EXPECT_EQ(peer->world()["scrobbles"].dump(), R"([{"played_at":5,"submission":true,"track_id":"t-1"}])");
}

TEST_F(DrainTest, AnOfflineChangeReachesTheServerAfterTheSwitchAndASyncAndItsEchoLeavesOneRow) {
    bootstrap();
    offline::set_offline(true);
    ASSERT_TRUE(call("remote_set_favorite", R"({"entityType":"track","entityId":"t-9","starred":true})").ok);
    ASSERT_TRUE(call("remote_scrobble", R"({"trackId":"t-9","submission":true,"playedAt":42})").ok);
    settle();
    EXPECT_TRUE(sent().empty());
    offline::set_offline(false);
    // The test calls no push after going online; by the end of the two sync passes both changes
    // have gone out.
    ASSERT_TRUE(remote::sync::run_pass(access));
    ASSERT_TRUE(remote::sync::run_pass(access));
    EXPECT_EQ(sent().size(), 2u);
    // "011" means an empty queue, one favorite and one history row, so the echo merged with the
    // rows the commands had written offline.
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_mutation) || (SELECT count(*) FROM remote_favorite) || "
                  "(SELECT count(*) FROM remote_history)"),
              "011");
}

TEST_F(DrainTest, AScrobbleWithoutATimeCarriesTheLocalClockAnHourOff) {
    // 3,600,000 ms is one hour, far more than any delay within the test, so the real clock cannot
    // match it by chance.
    const std::int64_t skewed = clock::now_ms() + 3'600'000;
    {
        // The test clock covers the command alone. The time therefore has to be fixed when the
        // change is queued; taken at sending, it could be the real one.
        clock::ScopedTestClock local(skewed);
        ASSERT_TRUE(call("remote_scrobble", R"({"trackId":"t-1","submission":true})").ok);
    }
    settle();
    EXPECT_EQ(sql("SELECT played_at FROM remote_history"), std::to_string(skewed));
    EXPECT_EQ(peer->world()["scrobbles"].dump(),
              R"([{"played_at":)" + std::to_string(skewed) + R"(,"submission":true,"track_id":"t-1"}])");
}

}  // namespace
}  // namespace larkspin::test

// The review of single links through the real command table: confirm reads the
// file and caches what it found, reject and remove keep the pair from being
// offered again, the preference and list answer as the review view needs, and
// the copies move a rating or a favourite across a link that still holds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/remote_library/reconcile/track_links.hpp"
#include "link_fixture.hpp"

namespace larkspin::test {
namespace {

namespace links = remote_library::links;

class LinkCommandsTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        a = copy_sound("a.wav", "a.wav");
        ida = add_track(a, "apple");
        add_remote("r-a", "Apple (server)", size_of(a), b3(a));
    }
    Answer pair_call(const std::string& command, std::int64_t local, const std::string& remote) {
        return call(command, "{\"localTrackId\":" + std::to_string(local) + ",\"remoteTrackId\":\"" + remote + "\"}");
    }
    Answer copy(const std::string& what, const std::string& direction, std::int64_t local = 0) {
        return call("remote_copy_reconciliation_" + what,
                    "{\"localTrackId\":" + std::to_string(local ? local : ida) + ",\"direction\":\"" + direction + "\"}");
    }
    std::filesystem::path a;
    std::int64_t ida = 0;
};

TEST_F(LinkCommandsTest, ConfirmChecksTheCheapTestFirstThenTheBytesAndCachesWhatItRead) {
    const auto other = copy_sound("b.wav", "other.wav");
    const auto id_other = add_track(other, "other");
    const auto gone = add_track(copy_sound("c.wav", "gone.wav"), "gone", false);
    add_remote("r-short", "short", size_of(a) - 1, b3(a));
    add_remote("r-nohash", "nohash", size_of(a), "");
    put("UPDATE remote_track SET full_hash = NULL WHERE remote_id = 'r-nohash'");
    struct Case {
        std::int64_t local;
        std::string remote;
        std::string error;
    };
    const Case cases[] = {
        {gone, "r-a", "local or remote track is unavailable"},
        {ida, "r-missing", "local or remote track is unavailable"},
        {ida, "r-short", "tracks do not share a valid exact-content candidate"},
        {ida, "r-nohash", "tracks do not share a valid exact-content candidate"},
        {id_other, "r-a", "track contents no longer match"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Fails(pair_call("remote_confirm_reconciliation", c.local, c.remote), text(c.error))) << c.remote;
    // Only the refuted candidate was read, and its digest is cached for the scan.
    EXPECT_EQ(sql("SELECT track_id || '=' || full_hash FROM local_full_hash"),
              std::to_string(id_other) + "=" + b3(other));
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");

    std::string upper = b3(a);
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    put("UPDATE remote_track SET full_hash = ? WHERE remote_id = 'r-a'", upper);
    put("INSERT INTO remote_track_match_rejection VALUES (?, 'r-a', 'exact_full_hash', ?, 1), "
        "(?, 'r-a', 'exact_full_hash', ?, 1)",
        ida, b3(a), ida, std::string(64, '0'));
    EXPECT_TRUE(Succeeds(pair_call("remote_confirm_reconciliation", ida, "r-a"), "null"));
    EXPECT_EQ(sql("SELECT verified_full_hash || ':' || status || ':' || playback_preference FROM remote_track_link"),
              b3(a) + ":confirmed:local_first");
    // The rejection under this proof is gone; the one under another proof stays.
    EXPECT_EQ(sql("SELECT proof FROM remote_track_match_rejection"), std::string(64, '0'));

    // Re-confirming refreshes the proof time and status, keeps creation and preference.
    put("UPDATE remote_track_link SET status = 'stale', confirmed_at = 7, verified_at = 7, "
        "playback_preference = 'server_first'");
    EXPECT_TRUE(Succeeds(pair_call("remote_confirm_reconciliation", ida, "r-a"), "null"));
    EXPECT_EQ(sql("SELECT status || ':' || confirmed_at || ':' || (verified_at > 7) || ':' || playback_preference "
                  "FROM remote_track_link"),
              "confirmed:7:1:server_first");

    // Either side already linked to another partner refuses the pair.
    const auto twin = add_track(copy_sound("a.wav", "twin.wav"), "twin");
    EXPECT_TRUE(Fails(pair_call("remote_confirm_reconciliation", twin, "r-a"),
                      text("one of these tracks is already linked elsewhere")));
}

TEST_F(LinkCommandsTest, RecordExactLinkRefusesAProofThatIsNotAFullDigest) {
    auto pool = state->profile_pool();
    for (const std::string& proof : {std::string(63, 'a'), std::string(63, 'a') + "g", std::string()}) {
        auto done = links::record_exact_link(**pool, ida, "r-a", proof);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().to_string(), "link proof is not a full digest");
    }
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");
}

// Recording a link begins plainly: while another connection holds the write
// lock, the conflict check reads at once and a refusal answers without waiting.
TEST_F(LinkCommandsTest, RecordExactLinkChecksForAConflictWithoutTakingTheWriteLock) {
    add_link(ida, "r-a", b3(a));
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    auto holder = db::SqliteConnection::open(state->paths().profile_db_path(profile_id));
    ASSERT_TRUE(holder);
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    const auto start = std::chrono::steady_clock::now();
    auto done = links::record_exact_link(**pool, ida, "r-other", b3(a));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE((*holder)->exec("ROLLBACK"));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().to_string(), "one of these tracks is already linked elsewhere");
    EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST_F(LinkCommandsTest, RejectAndRemoveKeepThePairFromBeingOfferedAgain) {
    const auto b = add_track(copy_sound("b.wav", "b.wav"), "b");
    add_remote("r-63", "x", 1, std::string(63, 'a'));
    add_remote("r-upper", "x", 1, std::string(64, 'A'));
    EXPECT_TRUE(Fails(pair_call("remote_reject_reconciliation", 999, "r-missing"), text("remote track is unavailable")));
    EXPECT_TRUE(Fails(pair_call("remote_reject_reconciliation", 999, "r-a"), text("candidate is unavailable")));
    EXPECT_TRUE(Fails(pair_call("remote_reject_reconciliation", b, "r-63"), text("candidate is unavailable")));
    EXPECT_TRUE(Succeeds(pair_call("remote_reject_reconciliation", b, "r-upper"), "null"));
    put("UPDATE remote_track_match_rejection SET rejected_at = 3");
    EXPECT_TRUE(Succeeds(pair_call("remote_reject_reconciliation", b, "r-upper"), "null"));
    EXPECT_EQ(sql("SELECT proof || ':' || rejected_at FROM remote_track_match_rejection"), std::string(64, 'a') + ":3");

    add_link(ida, "r-a", b3(a));
    EXPECT_TRUE(Fails(pair_call("remote_reject_reconciliation", b, "r-a"), text("linked tracks cannot be rejected")));
    EXPECT_TRUE(Fails(pair_call("remote_reject_reconciliation", ida, "r-upper"), text("linked tracks cannot be rejected")));

    EXPECT_TRUE(Succeeds(call("remote_remove_reconciliation_link", "{\"localTrackId\":" + std::to_string(ida) + "}"),
                         "null"));
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");
    EXPECT_EQ(sql("SELECT remote_track_id || ':' || proof FROM remote_track_match_rejection WHERE local_track_id = " +
                  std::to_string(ida)),
              "r-a:" + b3(a));
    // Nothing to remove is no change; a link of another method leaves no rejection.
    EXPECT_TRUE(Succeeds(call("remote_remove_reconciliation_link", "{\"localTrackId\":12345}"), "null"));
    put("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, status, confirmed_at, verified_at) "
        "VALUES (?, 'r-mbid', 'confirmed_mbid', 'confirmed', 1, 1)",
        b);
    EXPECT_TRUE(Succeeds(call("remote_remove_reconciliation_link", "{\"localTrackId\":" + std::to_string(b) + "}"),
                         "null"));
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_match_rejection WHERE local_track_id = " + std::to_string(b)),
              "1");
}

// Removing a link reads it and then writes; beside another writer that commits
// meanwhile, the removal waits for the lock and then does its work instead of
// failing on a snapshot the other writer made stale.
TEST_F(LinkCommandsTest, RemovingALinkBesideAnotherWriterWaitsAndSucceeds) {
    add_link(ida, "r-a", b3(a));
    auto holder = db::SqliteConnection::open(state->paths().profile_db_path(profile_id));
    ASSERT_TRUE(holder);
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE((*holder)->exec("UPDATE remote_track SET title = 'Apple (edited)' WHERE remote_id = 'r-a'"));
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)(*holder)->exec("COMMIT");
    });
    const auto removed = call("remote_remove_reconciliation_link", "{\"localTrackId\":" + std::to_string(ida) + "}");
    committer.join();
    EXPECT_TRUE(Succeeds(removed, "null"));
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_track_link) || ':' || "
                  "(SELECT count(*) FROM remote_track_match_rejection) || ':' || "
                  "(SELECT title FROM remote_track WHERE remote_id = 'r-a')"),
              "0:1:Apple (edited)");
}

TEST_F(LinkCommandsTest, PreferenceAndListAnswerForLinksOfEitherStatus) {
    auto pref = [&](std::int64_t id, const std::string& value) {
        return call("remote_set_reconciliation_preference",
                    "{\"localTrackId\":" + std::to_string(id) + ",\"preference\":\"" + value + "\"}");
    };
    EXPECT_TRUE(Fails(pref(ida, "LOCAL_FIRST"), text("invalid playback preference")));
    EXPECT_TRUE(Fails(pref(ida, ""), text("invalid playback preference")));
    EXPECT_TRUE(Fails(pref(ida, "server_first"), text("reconciliation link not found")));
    EXPECT_TRUE(Succeeds(call("remote_list_reconciliation_links", "{}"), "[]"));

    const auto banana = add_track(copy_sound("b.wav", "b.wav"), "Banana");
    const auto apple2 = add_track(copy_sound("c.wav", "c.wav"), "Apple");
    add_link(banana, "r-b", std::string(64, 'b'));
    add_link(apple2, "r-gone", std::string(64, 'c'));
    add_link(ida, "r-a", b3(a));
    put("UPDATE remote_track_link SET status = 'stale' WHERE local_track_id = ?", apple2);
    EXPECT_TRUE(Succeeds(pref(apple2, "server_first"), "null"));
    EXPECT_TRUE(Succeeds(pref(apple2, "server_first"), "null"));
    put("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, 1, 1), (?, 2, 1)", ida, ida);
    put("INSERT INTO remote_history VALUES ('r-a', 1, 1)");
    put("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 1)", ida);
    put("INSERT INTO remote_rating VALUES ('track', 'r-a', 4, 1)");
    put("UPDATE track SET rating = 200 WHERE id = ?", ida);

    const auto listed = call("remote_list_reconciliation_links", "{}");
    ASSERT_TRUE(listed.ok) << listed.json;
    const std::string first = "{\"local_track_id\":" + std::to_string(ida) +
                              ",\"remote_track_id\":\"r-a\",\"local_title\":\"apple\",\"remote_title\":\"Apple (server)\","
                              "\"method\":\"exact_full_hash\",\"verified_full_hash\":\"" + b3(a) +
                              "\",\"status\":\"confirmed\",\"playback_preference\":\"local_first\",\"confirmed_at\":5,"
                              "\"verified_at\":5,\"local_favorite\":true,\"remote_favorite\":false,\"local_rating\":200,"
                              "\"remote_rating\":4,\"local_plays\":2,\"remote_plays\":1,\"combined_plays\":3}";
    ASSERT_EQ(listed.json.rfind("[" + first + ",", 0), 0u) << listed.json;
    // apple (id order), Apple, then Banana; a link whose server track left the mirror has a null title.
    const auto second_at = listed.json.find("{\"local_track_id\":" + std::to_string(apple2));
    const auto third_at = listed.json.find("{\"local_track_id\":" + std::to_string(banana));
    ASSERT_NE(second_at, std::string::npos);
    EXPECT_LT(second_at, third_at);
    EXPECT_NE(listed.json.find("\"remote_title\":null,\"method\":\"exact_full_hash\",\"verified_full_hash\":\"" +
                               std::string(64, 'c') + "\",\"status\":\"stale\",\"playback_preference\":\"server_first\""),
              std::string::npos)
        << listed.json;
}

// The rows are read by column name: one value of another type fails the whole
// list with the database's error, rather than being read as some other value.
TEST_F(LinkCommandsTest, ALinkRowThatCannotBeReadFailsTheWholeList) {
    add_link(ida, "r-a", b3(a));
    put("UPDATE track SET rating = 'high' WHERE id = ?", ida);
    const auto listed = call("remote_list_reconciliation_links", "{}");
    ASSERT_FALSE(listed.ok) << listed.json;
    EXPECT_EQ(listed.json.rfind("\"database error: ", 0), 0u) << listed.json;
    EXPECT_NE(listed.json.find("local_rating"), std::string::npos) << listed.json;
}

// Confirm, reject and remove read their rows by column name: a value of another
// type fails the command with the database's error and changes nothing, where
// it once hashed against a size of 0 or took stored bytes for a digest.
TEST_F(LinkCommandsTest, ACandidateOrLinkValueOfAnotherTypeFailsTheCommand) {
    const auto local = std::to_string(ida);
    const auto remove = [&] { return call("remote_remove_reconciliation_link", "{\"localTrackId\":" + local + "}"); };
    struct Case {
        std::string change, undo;
        bool linked;
        std::function<Answer()> command;
        std::string column;
    };
    const Case cases[] = {
        {"UPDATE remote_track SET full_hash = CAST(full_hash AS BLOB)",
         "UPDATE remote_track SET full_hash = CAST(full_hash AS TEXT)", false,
         [&] { return pair_call("remote_confirm_reconciliation", ida, "r-a"); }, "full_hash"},
        {"UPDATE remote_track SET size = 'big'", "UPDATE remote_track SET size = " + std::to_string(size_of(a)), false,
         [&] { return pair_call("remote_confirm_reconciliation", ida, "r-a"); }, "remote_size"},
        {"UPDATE track SET file_modified = 'later'", "UPDATE track SET file_modified = 1000", false,
         [&] { return pair_call("remote_confirm_reconciliation", ida, "r-a"); }, "file_modified"},
        {"UPDATE remote_track SET full_hash = CAST(full_hash AS BLOB)",
         "UPDATE remote_track SET full_hash = CAST(full_hash AS TEXT)", false,
         [&] { return pair_call("remote_reject_reconciliation", ida, "r-a"); }, "full_hash"},
        {"UPDATE remote_track_link SET verified_full_hash = CAST(verified_full_hash AS BLOB)", "", true, remove,
         "verified_full_hash"},
    };
    for (const auto& c : cases) {
        if (c.linked) add_link(ida, "r-a", b3(a));
        put(c.change);
        const auto answer = c.command();
        EXPECT_FALSE(answer.ok) << c.change << ": " << answer.json;
        EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << c.change << ": " << answer.json;
        EXPECT_NE(answer.json.find("\\\"" + c.column + "\\\""), std::string::npos) << c.change << ": " << answer.json;
        EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), c.linked ? "1" : "0") << c.change;
        EXPECT_EQ(sql("SELECT count(*) FROM remote_track_match_rejection"), "0") << c.change;
        EXPECT_EQ(sql("SELECT count(*) FROM local_full_hash"), "0") << c.change;
        if (!c.undo.empty()) put(c.undo);
    }
}

TEST(LinkRatingScales, LocalRatingsBecomeStarsAndStarsBecomeLocalRatings) {
    const std::pair<std::optional<std::int64_t>, std::uint8_t> to_stars[] = {
        {std::nullopt, 0}, {0, 1}, {-4, 1}, {10, 1}, {25, 1}, {26, 1}, {76, 1}, {77, 2}, {128, 3},
        {153, 3},          {178, 3}, {179, 4}, {229, 4}, {230, 5}, {255, 5}, {400, 5}};
    for (const auto& [local, stars] : to_stars)
        EXPECT_EQ(links::stars_for_local_rating(local), stars) << local.value_or(-1000);
    const std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> to_local[] = {
        {std::nullopt, std::nullopt}, {0, 51}, {1, 51}, {2, 102}, {3, 153}, {4, 204}, {5, 255}, {9, 255}};
    for (const auto& [stars, local] : to_local) EXPECT_EQ(links::local_rating_for_stars(stars), local);
}

TEST_F(LinkCommandsTest, CopiesMoveUserDataAcrossALinkThatStillHolds) {
    EXPECT_TRUE(Fails(copy("rating", "sideways"), text("confirmed visible reconciliation link not found")));
    add_link(ida, "r-a", b3(a));
    EXPECT_TRUE(Fails(copy("rating", "sideways"), text("invalid user-data copy direction")));

    put("UPDATE track SET rating = 153 WHERE id = ?", ida);
    EXPECT_TRUE(Succeeds(copy("rating", "local_to_server"), "null"));
    EXPECT_EQ(sql("SELECT rating FROM remote_rating WHERE entity_id = 'r-a'"), "3");
    put("UPDATE track SET rating = NULL WHERE id = ?", ida);
    EXPECT_TRUE(Succeeds(copy("rating", "local_to_server"), "null"));
    EXPECT_EQ(sql("SELECT count(*) FROM remote_rating"), "0");
    EXPECT_EQ(sql("SELECT group_concat(kind) FROM (SELECT kind FROM remote_mutation ORDER BY id)"),
              "set_rating,clear_rating");
    put("INSERT INTO remote_rating VALUES ('track', 'r-a', 3, 1)");
    EXPECT_TRUE(Succeeds(copy("rating", "server_to_local"), "null"));
    EXPECT_EQ(sql("SELECT rating FROM track WHERE id = " + std::to_string(ida)), "153");

    // Favourites: a change to the local side is announced once, agreement is not.
    harness.take_events();
    put("INSERT INTO remote_favorite VALUES ('track', 'r-a', 1)");
    EXPECT_TRUE(Succeeds(copy("favorite", "server_to_local"), "null"));
    EXPECT_TRUE(Succeeds(copy("favorite", "server_to_local"), "null"));
    put("DELETE FROM remote_favorite");
    EXPECT_TRUE(Succeeds(copy("favorite", "server_to_local"), "null"));
    std::vector<std::string> liked;
    for (const auto& e : harness.take_events())
        if (e.name == "track:liked-changed") liked.push_back(e.payload_json);
    const auto id = std::to_string(ida);
    EXPECT_EQ(liked, (std::vector<std::string>{"{\"trackId\":" + id + ",\"liked\":true}",
                                               "{\"trackId\":" + id + ",\"liked\":false}"}));
    EXPECT_EQ(sql("SELECT count(*) FROM liked_track"), "0");
    const auto queued = sql("SELECT count(*) FROM remote_mutation");
    EXPECT_TRUE(Succeeds(copy("favorite", "local_to_server"), "null"));  // agreeing sides still queue the change
    EXPECT_EQ(std::stoi(sql("SELECT count(*) FROM remote_mutation")), std::stoi(queued) + 1);

    // The file changed since the proof: refused, nothing copied.
    overwrite_same_size(a, sounds / "b.wav");
    put("UPDATE track SET rating = 255 WHERE id = ?", ida);
    EXPECT_TRUE(Fails(copy("rating", "local_to_server"), text("reconciliation link is stale")));
    EXPECT_EQ(sql("SELECT rating FROM remote_rating"), "3");
    // A stale link is not a confirmed one.
    put("UPDATE remote_track_link SET status = 'stale'");
    EXPECT_TRUE(Fails(copy("rating", "local_to_server"), text("confirmed visible reconciliation link not found")));
}

// Both sides of a link that still holds, read on the caller's connection.
TEST_F(LinkCommandsTest, VerifiedUserDataReadsBothSidesOfALinkThatHolds) {
    add_link(ida, "r-a", b3(a));
    put("UPDATE track SET rating = 102 WHERE id = ?", ida);
    put("INSERT INTO remote_favorite VALUES ('track', 'r-a', 1)");
    put("INSERT INTO remote_rating VALUES ('track', 'r-a', 4, 1)");
    auto conn = db::SqliteConnection::open(state->paths().profile_db_path(profile_id));
    ASSERT_TRUE(conn);
    auto data = links::verified_user_data(**conn, ida);
    ASSERT_TRUE(data) << data.error().to_string();
    const links::VerifiedLinkUserData& read = *data;
    EXPECT_EQ(read.remote_track_id, "r-a");
    EXPECT_FALSE(read.local_favorite);
    EXPECT_TRUE(read.remote_favorite);
    EXPECT_EQ(read.local_rating, 102);
    EXPECT_EQ(read.remote_rating, 4);
}

// The link's row is read by column name: a rating of another type fails the
// copy before anything is written, where it once copied a rating of 0.
TEST_F(LinkCommandsTest, AUserDataValueOfAnotherTypeFailsTheCopy) {
    add_link(ida, "r-a", b3(a));
    put("UPDATE track SET rating = 'high' WHERE id = ?", ida);
    const auto copied = copy("rating", "local_to_server");
    EXPECT_FALSE(copied.ok);
    EXPECT_NE(copied.json.find("local_rating"), std::string::npos) << copied.json;
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation") + sql("SELECT count(*) FROM remote_rating"), "00");
}

// The copy's transaction begins plainly: while another connection holds the
// write lock, the link is read and its file hashed at once, and a copy that
// ends before writing answers without waiting for that lock.
TEST_F(LinkCommandsTest, ACopyReadsAndChecksTheLinkWithoutTakingTheWriteLock) {
    add_link(ida, "r-a", b3(a));
    auto holder = db::SqliteConnection::open(state->paths().profile_db_path(profile_id));
    ASSERT_TRUE(holder);
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Fails(copy("favorite", "sideways"), text("invalid user-data copy direction")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE((*holder)->exec("ROLLBACK"));
}

}  // namespace
}  // namespace larkspin::test

// The write commands through the real command table: each edit shows in the
// mirror at once and queues exactly one change in the same transaction, also
// offline and without a binding; refusals and injected faults leave nothing.
#include <gtest/gtest.h>

#include "app/preferences/offline.hpp"
#include "app/remote/changes/change_fixture.hpp"

namespace larkspin::test {
namespace {

// Runs commands by name through the harness and judges them by SQL read back from the profile
// database: the mirror tables for the visible edit, remote_mutation for the queued change. put
// seeds rows, call runs a command with JSON arguments, and sql asks the sqlite3 tool for the
// result. The base SetUp has to run first, because it registers the commands and hands over the
// state they work on. The offline switch is not part of the fixture object, so TearDown turns it
// off again; otherwise a later test in the same process would start offline.
class ChangeCommandsTest : public ChangeQueueTest {
protected:
    void SetUp() override {
        ChangeQueueTest::SetUp();
        // Unbound: nothing can be sent, so every change stays pending.
    }
    void offline(bool on) { offline::set_offline(on); }
    void TearDown() override { offline::set_offline(false); }
};

// All cases share one database and run in order, so each starts from what the one before it left
// behind. Moving or inserting a case changes the expected values after it.
TEST_F(ChangeCommandsTest, EveryWriteCommandChangesTheMirrorAndQueuesOneChangeUnboundAndOffline) {
    put("INSERT INTO remote_playlist (remote_id, name, created_at, updated_at) VALUES ('pl-1', 'Old', 0, 0)");
    put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES "
        "('pl-1', 0, 'A'), ('pl-1', 1, 'B'), ('pl-1', 2, 'C'), ('pl-1', 3, 'D')");
    put("INSERT INTO remote_share (remote_id, description, created_at, updated_at) VALUES ('sh-1', 'old', 0, 0)");
    put("INSERT INTO remote_track (remote_id, title, album, cached_at) VALUES ('t-1', 'Before', 'Alb', 0)");
    offline(true);
    struct Case {
        std::string command;
        std::string args;
        std::string kind;
        std::string mirror_query;
        std::string mirror;
    };
    // The playlist cases show the chain: A,B,C,D gains X,X at positions 4 and 5, loses index 4 and
    // closes the gap to 0A,1B,2C,3D,4X, then moving 0 to 2 gives B,C,A,D,X. The create case reads
    // remote_playlist without a WHERE and so relies on the delete before it having removed pl-1.
    // Its "Mix0N1" is the trimmed name, is_public 0, no comment, and 1 for equal timestamps.
    const std::vector<Case> cases = {
        {"remote_set_rating", R"({"entityType":"track","entityId":"t-1","rating":4})", "set_rating",
         "SELECT rating FROM remote_rating", "4"},
        {"remote_set_rating", R"({"entityType":"track","entityId":"t-1","rating":0})", "clear_rating",
         "SELECT count(*) FROM remote_rating", "0"},
        {"remote_set_favorite", R"({"entityType":"album","entityId":"al","starred":true})", "set_favorite",
         "SELECT entity_type || entity_id FROM remote_favorite", "albumal"},
        {"remote_update_playlist", R"({"playlistId":"pl-1","name":"New","comment":"c","clearComment":true})",
         "update_playlist", "SELECT name || '/' || ifnull(comment, 'NULL') FROM remote_playlist WHERE remote_id = 'pl-1'",
         "New/NULL"},
        {"remote_add_playlist_tracks", R"({"playlistId":"pl-1","trackIds":["X","X"]})", "update_playlist",
         "SELECT group_concat(position || track_remote_id) FROM remote_playlist_track WHERE playlist_remote_id = 'pl-1'",
         "0A,1B,2C,3D,4X,5X"},
        {"remote_remove_playlist_track", R"({"playlistId":"pl-1","index":4})", "update_playlist",
         "SELECT group_concat(position || track_remote_id) FROM remote_playlist_track WHERE playlist_remote_id = 'pl-1'",
         "0A,1B,2C,3D,4X"},
        {"remote_reorder_playlist_track", R"({"playlistId":"pl-1","from":0,"to":2})", "update_playlist",
         "SELECT group_concat(position || track_remote_id) FROM remote_playlist_track WHERE playlist_remote_id = 'pl-1'",
         "0B,1C,2A,3D,4X"},
        {"remote_delete_playlist", R"({"playlistId":"pl-1"})", "delete_playlist",
         "SELECT count(*) FROM remote_playlist_track", "0"},
        {"remote_create_playlist", R"({"name":"  Mix \t","trackIds":["A","B","A"]})", "create_playlist",
         "SELECT name || is_public || ifnull(comment, 'N') || (created_at = updated_at) FROM remote_playlist", "Mix0N1"},
        {"remote_create_share", R"({"trackIds":["A","B"]})", "create_share",
         "SELECT ifnull(description, 'N') || visit_count || ifnull(url, 'N') FROM remote_share WHERE remote_id LIKE 'local:%'",
         "N0N"},
        {"remote_update_share", R"({"shareId":"sh-1","expiresAt":77})", "update_share",
         "SELECT description || expires_at FROM remote_share WHERE remote_id = 'sh-1'", "old77"},
        {"remote_delete_share", R"({"shareId":"sh-1"})", "delete_share",
         "SELECT count(*) FROM remote_share WHERE remote_id = 'sh-1'", "0"},
        {"remote_save_queue", R"({"trackIds":["A","B","A"],"positionMs":-5})", "save_queue",
         "SELECT position_ms || ifnull(current_remote_id, 'N') || (SELECT group_concat(track_remote_id, '') FROM "
         "remote_queue_track) FROM remote_queue",
         "0NABA"},
        {"remote_scrobble", R"({"trackId":"t-1","submission":true,"playedAt":123})", "scrobble",
         "SELECT track_remote_id || played_at || submission FROM remote_history", "t-11231"},
        {"remote_update_track_tags", R"({"trackId":"t-1","edit":{"artist":"  A; B ;C  ","year":null}})",
         "update_track_metadata",
         "SELECT title || '|' || artist || '|' || ifnull(year, 'N') || '|' || album || '|' || (sort_artist IS NOT NULL) "
         "FROM remote_track",
         "|A; B ;C|N|Alb|1"},
    };
    // A running total rather than a fresh count per case: a command that queued two rows, or none,
    // fails at its own case.
    std::int64_t queued = 0;
    for (const auto& c : cases) {
        const auto answer = call(c.command, c.args);
        EXPECT_TRUE(answer.ok) << c.command << ": " << answer.json;
        ++queued;
        EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), std::to_string(queued)) << c.command;
        // The highest id is the row this case just added, so a wrong kind is pinned to the command
        // that wrote it.
        EXPECT_EQ(sql("SELECT kind FROM remote_mutation ORDER BY id DESC LIMIT 1"), c.kind) << c.command;
        EXPECT_EQ(sql(c.mirror_query), c.mirror) << c.command;
    }
    // 15 is the number of cases above, so a new case means raising this count and the one after
    // settle.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation WHERE failed_at IS NULL AND attempt_count = 0"), "15");
    settle();  // offline: the pass touches nothing
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation WHERE attempt_count = 0"), "15");
    // The artist text "  A; B ;C  " is trimmed and split only at a semicolon followed by a space,
    // giving "A" and "B ;C". The mirror keeps the joined text "A; B ;C". The title left out of the
    // edit is queued as null, while the mirror column reads back as an empty string.
    EXPECT_EQ(sql("SELECT payload FROM remote_mutation WHERE kind = 'update_track_metadata'"),
              R"({"kind":"update_track_metadata","track_id":"t-1","title":null,"artists":["A","B ;C"],"genres":null,)"
              R"("year":null,"track_number":null,"disc_number":null})");
    // Row 7 is the reorder, the seventh case. A move is queued as a full replacement: every old
    // index 0 to 4 is removed and the five tracks are added again in their new order.
    EXPECT_EQ(sql("SELECT json_extract(payload, '$.add') || json_extract(payload, '$.remove_indexes') FROM "
                  "remote_mutation WHERE id = 7"),
              R"(["B","C","A","D","X"][0,1,2,3,4])");
}

TEST_F(ChangeCommandsTest, RefusalsAnswerTheirTextAndWriteNothing) {
    // Each string packs the command name and its JSON arguments around a bar. Only the first bar
    // splits them, so a name must not contain one.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"(remote_set_rating|{"entityType":"track","entityId":"t","rating":6})", "a rating is 0 to 5 stars"},
        {R"(remote_create_playlist|{"name":" \t ","trackIds":[]})", "a playlist needs a name"},
        {R"(remote_create_share|{"trackIds":[]})", "a share needs at least one track"},
        {R"(remote_update_track_tags|{"trackId":"local:abc","edit":{}})",
         "a track the server has never heard of cannot be corrected"},
    };
    for (const auto& [call_text, message] : refused) {
        const auto bar = call_text.find('|');
        // The error answer is itself a JSON string, hence the quotes put around the expected text.
        EXPECT_TRUE(Fails(call(call_text.substr(0, bar), call_text.substr(bar + 1)), "\"" + message + "\""));
    }
    // Arguments the dispatcher refuses never reach a command.
    for (const auto* args : {R"({"entityType":"track","entityId":"t","rating":256})",
                             R"({"entityType":"track","entityId":"t","rating":2.5})",
                             R"({"entityType":"track","entityId":"t","rating":-1})"})
        EXPECT_FALSE(call("remote_set_rating", args).ok) << args;
    // A null title is refused although a null year is accepted in the table test above: the text
    // fields have no null form.
    EXPECT_FALSE(call("remote_update_track_tags", R"({"trackId":"t","edit":{"title":null}})").ok);
    // The placeholder prefix is matched by exact case, so "Local:abc" counts as a server id. The
    // edit is accepted although it is empty and no such track is mirrored.
    EXPECT_TRUE(call("remote_update_track_tags", R"({"trackId":"Local:abc","edit":{}})").ok);
    // The single row comes from the accepted "Local:abc" edit; none of the refused calls added
    // one.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "1");
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_rating) + (SELECT count(*) FROM remote_playlist) + "
                  "(SELECT count(*) FROM remote_share)"),
              "0");
}

TEST_F(ChangeCommandsTest, AFaultAfterTheMirrorStatementsLeavesNothingAndStartsNoPass) {
    // With a server bound, a pass started by mistake would show up in its request log. Unbound,
    // the empty log at the end would prove nothing.
    sign_in_here();
    // The trigger aborts the queue insert itself, so mirror rows written in the same transaction
    // have to be rolled back with it.
    put("CREATE TRIGGER refuse_queue BEFORE INSERT ON remote_mutation BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const auto answer = call("remote_create_playlist", R"({"name":"Mix","trackIds":["A"]})");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("database error: "), std::string::npos) << answer.json;
    EXPECT_FALSE(call("remote_save_queue", R"({"trackIds":["A"],"positionMs":1})").ok);
    // Counts cannot be negative, so a sum of 0 means each of the four tables is empty.
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_playlist) + (SELECT count(*) FROM remote_playlist_track) + "
                  "(SELECT count(*) FROM remote_queue) + (SELECT count(*) FROM remote_mutation)"),
              "0");
    // settle queues behind earlier passes, so any pass the failed commands had started has
    // finished before the request log is read.
    settle();
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(peer->requests().empty()) << peer->request_lines().front();
}

TEST_F(ChangeCommandsTest, DeletingAPlaceholderWithdrawsItsPendingChangesAndQueuesNothing) {
    const auto created = call("remote_create_playlist", R"({"name":"Mix","trackIds":["A"]})");
    ASSERT_TRUE(created.ok);
    // The command answers with the new id as a JSON string; dropping the first and last character
    // removes its quotes.
    const std::string id = created.json.substr(1, created.json.size() - 2);
    // 42 is the six characters of "local:" plus the 36 of a UUID in text form.
    EXPECT_EQ(id.size(), 42u);
    EXPECT_TRUE(id.starts_with("local:"));
    ASSERT_TRUE(call("remote_add_playlist_tracks", R"({"playlistId":")" + id + R"(","trackIds":["B"]})").ok);
    // A change for the same placeholder that has already failed (failed_at is set). It is put in
    // by hand to show that the delete withdraws pending rows only.
    put("INSERT INTO remote_mutation (operation_id, kind, payload, created_at, failed_at) VALUES ('f', "
        "'delete_playlist', '{\"kind\":\"delete_playlist\",\"playlist_id\":\"" + id + "\"}', 0, 1)");
    ASSERT_TRUE(call("remote_delete_playlist", R"({"playlistId":")" + id + R"("})").ok);
    // One value covers three facts: the creation and the added track are withdrawn, the failed row
    // stays, and the delete queued no row of its own, since the server never knew this playlist.
    EXPECT_EQ(sql("SELECT operation_id FROM remote_mutation"), "f");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_playlist"), "0");
    // Deleting a placeholder that is already gone still succeeds.
    ASSERT_TRUE(call("remote_delete_playlist", R"({"playlistId":")" + id + R"("})").ok);
    // The answer is the number of failed rows dropped: 1 for the row "f", then 0 when the call is
    // repeated.
    EXPECT_TRUE(Succeeds(call("remote_discard_failed_changes", "{}"), "1"));
    EXPECT_TRUE(Succeeds(call("remote_discard_failed_changes", "{}"), "0"));
}

TEST_F(ChangeCommandsTest, MovesClampAndStopWhereNothingMoves) {
    put("INSERT INTO remote_playlist (remote_id, name, created_at, updated_at) VALUES ('p', 'P', 0, 0)");
    // The positions 0, 5 and 9 leave gaps on purpose: the commands count entries in order and do
    // not look up stored positions.
    put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES "
        "('p', 0, 'A'), ('p', 5, 'B'), ('p', 9, 'C')");
    ASSERT_TRUE(call("remote_reorder_playlist_track", R"({"playlistId":"p","from":1,"to":1})").ok);
    ASSERT_TRUE(call("remote_reorder_playlist_track", R"({"playlistId":"none","from":0,"to":1})").ok);
    // The first digit is the number of queued changes, the second the seeded updated_at. "00"
    // means that neither moving an entry onto itself nor moving in an unknown playlist wrote to
    // either table.
    EXPECT_EQ(sql("SELECT count(*) || (SELECT updated_at FROM remote_playlist) FROM remote_mutation"), "00");
    // Index 7 is past the end of three entries and clamps to the last one, C, which moves to the
    // front. The rewrite numbers the list 0, 1, 2 without gaps.
    ASSERT_TRUE(call("remote_reorder_playlist_track", R"({"playlistId":"p","from":7,"to":0})").ok);
    EXPECT_EQ(sql("SELECT group_concat(position || track_remote_id) FROM remote_playlist_track"), "0C,1A,2B");
    // Removal does not clamp as a move does. Index 5 matches no entry, so the mirror keeps its
    // list, yet the change is still queued with the index as it was given.
    ASSERT_TRUE(call("remote_remove_playlist_track", R"({"playlistId":"p","index":5})").ok);
    EXPECT_EQ(sql("SELECT group_concat(position || track_remote_id) FROM remote_playlist_track"), "0C,1A,2B");
    EXPECT_EQ(sql("SELECT json_extract(payload, '$.remove_indexes') FROM remote_mutation ORDER BY id DESC LIMIT 1"),
              "[5]");
    EXPECT_TRUE(call("remote_add_playlist_tracks", R"({"playlistId":"p","trackIds":[]})").ok);
    // The two rows are the move of C and the removal; adding an empty track list succeeds without
    // queueing anything.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "2");
}

TEST_F(ChangeCommandsTest, TrackTagsReadBackWhatTheProjectionHolds) {
    // An unknown track answers null and not an error.
    EXPECT_TRUE(Succeeds(call("remote_get_track_tags", R"({"trackId":"t"})"), "null"));
    put("INSERT INTO remote_track (remote_id, title, track_no, cached_at) VALUES ('t', 'T', 3, 0)");
    // The mirror column track_no comes back under the name track_number, and columns that hold
    // NULL stay null instead of turning into 0 or an empty text.
    EXPECT_TRUE(Succeeds(call("remote_get_track_tags", R"({"trackId":"t"})"),
                         R"({"title":"T","artist":null,"genre":null,"year":null,"track_number":3,"disc_number":null})"));
}

// The tags are read by column name: a stored value of another type fails the
// read, where it once filled the form with 0 or an empty title.
TEST_F(ChangeCommandsTest, ATagOfAnotherTypeFailsTheRead) {
    // SQLite keeps a text that is no number as text even in an integer column, so this insert
    // succeeds and the wrong type first shows on reading.
    put("INSERT INTO remote_track (remote_id, title, year, cached_at) VALUES ('t', 'T', 'nineteen', 0)");
    const auto year = call("remote_get_track_tags", R"({"trackId":"t"})");
    EXPECT_FALSE(year.ok);
    EXPECT_NE(year.json.find("year"), std::string::npos) << year.json;
    // The year is cleared in the same statement, so that the title is the only column left that
    // can fail. The cast keeps the bytes and changes only the storage type.
    put("UPDATE remote_track SET year = NULL, title = CAST(title AS BLOB)");
    const auto title = call("remote_get_track_tags", R"({"trackId":"t"})");
    EXPECT_FALSE(title.ok);
    EXPECT_NE(title.json.find("title"), std::string::npos) << title.json;
}

// A playlist entry of another type fails the move before the list is rewritten.
TEST_F(ChangeCommandsTest, AnEntryOfAnotherTypeFailsTheMoveAndLeavesTheList) {
    put("INSERT INTO remote_playlist (remote_id, name, created_at, updated_at) VALUES ('p', 'P', 0, 0)");
    // Only the second entry has the wrong type, so reading the first one succeeds and the move
    // still has to fail as a whole.
    put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES "
        "('p', 0, 'A'), ('p', 1, CAST('B' AS BLOB))");
    const auto moved = call("remote_reorder_playlist_track", R"({"playlistId":"p","from":0,"to":1})");
    EXPECT_FALSE(moved.ok);
    EXPECT_NE(moved.json.find("track_remote_id"), std::string::npos) << moved.json;
    // typeof shows that both order and storage type are untouched: a rewrite would have swapped
    // the entries, or stored B again as text.
    EXPECT_EQ(sql("SELECT group_concat(position || typeof(track_remote_id)) FROM remote_playlist_track"),
              "0text,1blob");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
}

}  // namespace
}  // namespace larkspin::test

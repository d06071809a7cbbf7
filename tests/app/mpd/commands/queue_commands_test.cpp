// The queue commands against the real queue services: the range rule of
// playlistinfo and delete, edits that keep the current entry, clear, shuffle, and
// what each announces, in which order.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/mpd/songs/queue_answer_cache.hpp"
#include "support/wait.hpp"

#include "mpd_fixture.hpp"

namespace larkspin::test {
namespace {

using QueueCommandsTest = MpdCommandsTest;

// The "Pos" values of an answer as the client receives it, joined with ","; an
// ACK as "ACK" and its message.
std::string queue_positions_of(const std::string& text) {
    // Keeps just the message of an ACK. The 3 taken off is the two characters of "} " and the
    // closing newline: "ACK [2@0] {play} Bad song index\n" becomes "ACK Bad song index".
    if (text.starts_with("ACK ")) return "ACK " + text.substr(text.find("} ") + 2, text.size() - text.find("} ") - 3);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // Needs a newline at the end of every line, the last one included, because the next line
        // is taken to start at end + 1.
        const std::size_t end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (line.starts_with("Pos: ")) out += (out.empty() ? "" : ",") + std::string(line.substr(5));
        at = end + 1;
    }
    return out;
}

struct RangeCase {
    const char* line;
    const char* positions;  // or "ACK <message>"
};

// A range includes its start and excludes its end: "1:3" is positions 1 and 2. An end past the
// queue is cut, so "3:99" gives 3 and 4, and a missing end means the rest. The start must be a
// real position below the end, which is why "5:5", "3:1" and "5:" are refused with five entries.
// playlistid takes row ids, so id 3 is found at position 2.
TEST_F(QueueCommandsTest, PlaylistInfoRanges) {
    library_queue(5);
    const std::vector<RangeCase> cases = {
        {"playlistinfo", "0,1,2,3,4"},
        {"playlistinfo 2", "2"},
        {"playlistinfo 4", "4"},
        {"playlistinfo 5", "ACK Bad song index"},
        {"playlistinfo 1:3", "1,2"},
        {"playlistinfo 3:99", "3,4"},
        {"playlistinfo 2:", "2,3,4"},
        {"playlistinfo 5:5", "ACK Bad song index"},
        {"playlistinfo 3:1", "ACK Bad song index"},
        {"playlistinfo 5:", "ACK Bad song index"},
        {"playlistinfo 4294967295", "ACK Bad song index"},
        {"playlistid", "0,1,2,3,4"},
        {"playlistid 3", "2"},
        {"playlistid 99", "ACK No such song"},
    };
    for (const auto& c : cases) EXPECT_EQ(queue_positions_of(wire(c.line)), c.positions) << c.line;
    // The helper drops the code and the command name, so both kinds of refusal are checked once
    // more in full.
    EXPECT_EQ(wire("playlistinfo 9"), "ACK [2@0] {playlistinfo} Bad song index\n");
    EXPECT_EQ(wire("playlistid 99"), "ACK [50@0] {playlistid} No such song\n");
    // Reads announce nothing.
    EXPECT_TRUE(announced().empty());
}

// The whole-queue answer is kept between requests; every commit to the profile
// database, whoever makes it, is seen by the next one.
TEST_F(QueueCommandsTest, WholeQueueAnswerFollowsEveryCommittedChange) {
    library_queue(3);
    const std::string first = wire("playlistinfo");
    // Makes sure that the title the first change renames is in the answer; without it that change
    // could prove nothing.
    ASSERT_NE(first.find("Title: Song 2\n"), std::string::npos) << first;
    EXPECT_EQ(wire("playlistinfo"), first);
    EXPECT_EQ(wire("playlistid"), first);

    // A fresh server's first answer is the bytes of the current database.
    const auto fresh = [this](const std::string& line) {
        // Swapping in an empty cache forces the answer to be built from the database. The new
        // cache stays in the context, so the next round's first read starts from it.
        context.queue_answers = std::make_shared<mpd::songs::QueueAnswerCache>();
        return wire(line);
    };
    // Between them the changes touch the track, queue, credit and artist tables, whose values all
    // end up in the answer. They build on each other: the credit goes to track 3, which is still
    // queued after the first row is deleted. The last one turns the two remaining rows round:
    // positions 1 and 2 become 11 and 12, then 1 and 0. The detour by 10 keeps a position from
    // being held twice on the way.
    const std::vector<std::string> changes = {
        "UPDATE track SET title = 'Renamed' WHERE id = 2",
        "DELETE FROM queue_item WHERE position = 0",
        "INSERT INTO artist (id, name, canonical_name) VALUES (7, 'Ann', 'ann'); "
        "INSERT INTO track_artist (track_id, artist_id, position) VALUES (3, 7, 0)",
        "UPDATE artist SET name = 'Bea' WHERE id = 7",
        "UPDATE queue_item SET position = position + 10; UPDATE queue_item SET position = 12 - position",
    };
    for (const auto& change : changes) {
        const std::string before = wire("playlistinfo");
        sql(change);
        const std::string after = wire("playlistinfo");
        // The bytes must really change; if they did not, a stale kept answer would also equal the
        // fresh one and the next check would pass for nothing.
        EXPECT_NE(after, before) << change;
        EXPECT_EQ(after, fresh("playlistinfo")) << change;
    }
    EXPECT_NE(wire("playlistinfo").find("Artist: Bea\n"), std::string::npos);
}

// Reading the whole of an empty queue succeeds with no lines, but naming a start is refused: even
// "0:" begins at the length, where there is no entry. A current track without a queue row gives no
// current song either.
TEST_F(QueueCommandsTest, EmptyQueueReads) {
    EXPECT_EQ(wire("playlistinfo"), "");
    EXPECT_EQ(wire("playlistinfo 0"), "ACK [2@0] {playlistinfo} Bad song index\n");
    EXPECT_EQ(wire("playlistinfo 0:"), "ACK [2@0] {playlistinfo} Bad song index\n");
    set_current_track(1);
    EXPECT_EQ(wire("currentsong"), "");
}

TEST_F(QueueCommandsTest, CurrentSongNeedsACurrentTrack) {
    library_queue(3);
    set_cursor(1);
    // Nothing loaded since start: no current song although the queue has entries.
    EXPECT_EQ(wire("currentsong"), "");
    set_current_track(2);
    // These tracks have no credits, album or numbers, so the keys for them are left out.
    EXPECT_EQ(keys_of("currentsong"), "file,Last-Modified,Time,duration,Title,Pos,Id");
    EXPECT_EQ(value_of("currentsong", "Pos"), "1");
    // A cursor past the end is clamped to the last entry.
    set_cursor(17);
    EXPECT_EQ(value_of("currentsong", "Pos"), "2");
}

// An edit command, the queue before it, and the rows and cursor after it.
struct EditCase {
    const char* line;
    std::int64_t cursor_before;
    const char* tracks_after;
    const char* cursor_after;
};

// The cursor follows the entry and not the number. "delete 1:3" with the cursor on 3 removes two
// rows before it, so track 4 is then at 1. With the cursor on 2 the current track 3 is itself
// removed, and the next survivor, track 4 again, takes over at 1. "delete 2:99" leaves nothing
// after the removed rows, so the new last entry, at 1, becomes current. "move 1 3" takes a row
// from before the cursor to behind it, which lowers the cursor from 2 to 1.
TEST_F(QueueCommandsTest, EditsKeepTheCurrentEntry) {
    const std::vector<EditCase> cases = {
        {"delete 0", 2, "2,3,4,5", "1"},
        {"delete 2", 2, "1,2,4,5", "2"},           // the entry after the deleted current one is current
        {"delete 4", 4, "1,2,3,4", "3"},           // the last, current: the new last is current
        {"delete 1:3", 3, "1,4,5", "1"},
        {"delete 1:3", 2, "1,4,5", "1"},
        {"delete 3:", 1, "1,2,3", "1"},
        {"delete 2:99", 4, "1,2", "1"},
        {"deleteid 4", 4, "1,2,3,5", "3"},
        {"move 0 4", 0, "2,3,4,5,1", "4"},         // the current entry moves with its cursor
        {"move 4 0", 2, "5,1,2,3,4", "3"},
        {"move 1 3", 2, "1,3,4,2,5", "1"},
        {"moveid 3 0", 2, "3,1,2,4,5", "0"},
        {"moveid 1 4", 2, "2,3,4,5,1", "1"},
    };
    for (const auto& c : cases) {
        // Each case needs the same five rows with ids 1 to 5, so both the queue and the tracks are
        // removed before library_queue adds them again.
        sql("DELETE FROM queue_item");
        sql("DELETE FROM track");
        library_queue(5);
        set_cursor(c.cursor_before);
        sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
            "VALUES ('queue.preshuffle', '{\"rows\":[]}', 'string', 0)");
        const auto answer = run(c.line);
        ASSERT_TRUE(answer) << c.line << ": " << answer.error().message;
        // A successful edit answers with no pairs at all.
        EXPECT_TRUE(answer->empty()) << c.line;
        EXPECT_EQ(queue_tracks(), c.tracks_after) << c.line;
        EXPECT_EQ(cursor(), c.cursor_after) << c.line;
        EXPECT_EQ(setting("queue.preshuffle"), "<none>") << c.line;
    }
}

// With three entries the last valid position is 2, for the source and for the target of a move, so
// "move 0 3" is refused and not taken as a move to the end. An empty range such as "2:2" is an
// error and not an edit that does nothing.
TEST_F(QueueCommandsTest, EditRefusalsLeaveTheQueueAlone) {
    library_queue(3);
    set_cursor(1);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"delete 3", "ACK [2@0] {delete} Bad song index\n"},
        {"delete 2:2", "ACK [2@0] {delete} Bad song index\n"},
        {"deleteid 42", "ACK [50@0] {deleteid} No such song\n"},
        {"move 2:4 10", "ACK [2@0] {move} range move is not supported\n"},
        {"move 1: 0", "ACK [2@0] {move} range move is not supported\n"},
        {"move 3 0", "ACK [2@0] {move} Bad song index\n"},
        {"move 0 3", "ACK [2@0] {move} Bad song index\n"},
        {"moveid 42 0", "ACK [50@0] {moveid} No such song\n"},
        {"moveid 42 9", "ACK [50@0] {moveid} No such song\n"},  // the id is looked at before the target
        {"moveid 1 3", "ACK [2@0] {moveid} Bad song index\n"},
    };
    for (const auto& [line, answer] : cases) EXPECT_EQ(wire(line), answer) << line;
    EXPECT_EQ(queue_rows(), "1@0,2@1,3@2");
    EXPECT_EQ(cursor(), "1");
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(take_timeline().empty());
    // The version starts at 0 and has to stay there; clients compare it to learn whether their
    // copy of the queue is still good.
    EXPECT_EQ(context.changes->queue_version(), 0U);
}

TEST_F(QueueCommandsTest, ClearEmptiesTheQueueAndAnnouncesEvenWhenEmpty) {
    library_queue(4);
    set_cursor(3);
    // A plain INSERT: it relies on no saved order being stored yet.
    sql("INSERT INTO profile_setting (key, value, value_type, updated_at) "
        "VALUES ('queue.preshuffle', '{\"rows\":[4,3,2,1]}', 'string', 0)");
    EXPECT_EQ(wire("clear"), "");
    EXPECT_EQ(one("SELECT COUNT(*) FROM queue_item"), "0");
    EXPECT_EQ(cursor(), "0");
    EXPECT_EQ(setting("queue.preshuffle"), "<none>");
    EXPECT_EQ(announced(), std::vector<std::string>{"playlist"});

    EXPECT_EQ(wire("clear"), "");
    EXPECT_EQ(announced(), std::vector<std::string>{"playlist"});
    // The second clear found nothing to remove and still moved the version, from 1 to 2. The
    // "playlist" value of status is that same counter.
    EXPECT_EQ(context.changes->queue_version(), 2U);
    EXPECT_EQ(value_of("status", "playlist"), "2");
}

TEST_F(QueueCommandsTest, TheInterfaceHearsOfAnEditBeforeTheQueueVersionMoves) {
    library_queue(3);
    // The lines run on one shrinking queue, so their order matters: "delete 0" leaves ids 2 and 3,
    // "deleteid 2" leaves one entry, and "move 0 0" and shuffle then have nothing to reorder. They
    // still count as edits, with one event and one version step each.
    for (const char* line : {"delete 0", "deleteid 2", "move 0 0", "shuffle", "clear"}) {
        const auto before = context.changes->queue_version();
        ASSERT_TRUE(run(line)) << line;
        // The event records the version at the moment it is heard. Had the version moved first,
        // the text would end in before + 1.
        EXPECT_EQ(take_timeline(), std::vector<std::string>{"player:queue-changed@" + std::to_string(before)})
            << line;
        EXPECT_EQ(context.changes->queue_version(), before + 1) << line;
        EXPECT_EQ(announced(), std::vector<std::string>{"playlist"}) << line;
    }
}

TEST_F(QueueCommandsTest, FailedEditsAnswerTheDatabaseErrorAndAnnounceNothing) {
    library_queue(3);
    // Two triggers are needed because the edits write in different ways: clear and the deletes
    // remove rows, while moves and shuffle change the positions of rows that stay.
    sql("CREATE TRIGGER refuse_queue_delete BEFORE DELETE ON queue_item BEGIN SELECT RAISE(ABORT, 'kept by test'); "
        "END");
    sql("CREATE TRIGGER refuse_queue_update BEFORE UPDATE ON queue_item BEGIN SELECT RAISE(ABORT, 'kept by test'); "
        "END");
    for (const char* line : {"clear", "delete 0", "deleteid 1", "move 0 2", "moveid 1 2", "shuffle"}) {
        auto answer = run(line);
        ASSERT_FALSE(answer) << line;
        EXPECT_EQ(answer.error().code, 2U) << line;
        EXPECT_EQ(answer.error().command, std::string(line).substr(0, std::string(line).find(' '))) << line;
        EXPECT_NE(answer.error().message.find("kept by test"), std::string::npos) << answer.error().message;
    }
    // A refused edit must leave no half-done state behind: the rows, the announcements and the
    // interface's events are all as before.
    EXPECT_EQ(queue_rows(), "1@0,2@1,3@2");
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(take_timeline().empty());
}

TEST_F(QueueCommandsTest, FailedSongReadsShortenTheAnswers) {
    library_queue(3);
    set_current_track(1);
    set_player(audio::PlayerState::Playing);
    // The count still works; every song read fails.
    sql("ALTER TABLE artist RENAME TO artist_elsewhere");
    EXPECT_EQ(wire("playlistinfo 0:2"), "ACK [2@0] {playlistinfo} queue read failed\n");
    EXPECT_EQ(wire("playlistinfo"), "");
    EXPECT_EQ(wire("playlistid"), "");
    EXPECT_EQ(wire("playlistid 1"), "ACK [50@0] {playlistid} No such song\n");
    EXPECT_EQ(wire("currentsong"), "");
    EXPECT_EQ(keys_of("status"), "volume,repeat,random,single,consume,playlist,playlistlength,state,song,elapsed");
}

// Collects what a connection would send, piece by piece.
class RecordingStream final : public mpd::connection::ByteStream {
public:
    // The reading half returns fixed answers, as this stream has no input to give.
    tl::expected<std::size_t, mpd::connection::StreamError> read_some(std::span<char>) override { return 0; }
    tl::expected<Ready, mpd::connection::StreamError> wait_readable(int) override { return Ready::Stream; }
    tl::expected<void, mpd::connection::StreamError> write_all(std::string_view bytes) override {
        // One element for each write call, so a test can see how an answer was split as well as
        // what it said. Writing never fails here.
        writes.emplace_back(bytes);
        return {};
    }
    std::vector<std::string> writes;
};

TEST_F(QueueCommandsTest, AWholeQueueReadFailingHalfWayEndsInAnAck) {
    // Enough entries for several pieces; one row that cannot be read.
    constexpr std::int64_t kEntries = 1500;
    library_queue(kEntries);
    struct Case {
        std::int64_t bad_track;
        bool some_sent;
    };
    // The position of the unreadable row decides the outcome. As the first row it fails the read
    // before a piece has left; as the last one it fails when earlier pieces are already on their
    // way and cannot be taken back.
    for (const Case c : {Case{1, false}, Case{kEntries, true}}) {
        SCOPED_TRACE(c.bad_track);
        // SQLite keeps text that does not look like a number even in an integer column, so the
        // update succeeds and the typed read of the row fails later.
        sql("UPDATE track SET duration_ms = 'long' WHERE id = " + std::to_string(c.bad_track));
        for (const std::string command : {"playlistinfo", "playlistid"}) {
            RecordingStream stream;
            mpd::connection::AnswerWriter out(&stream);
            auto parsed = mpd::protocol::parse_line(command);
            ASSERT_TRUE(parsed);
            auto answer = mpd::commands::execute(*parsed, context, authorised, out);
            // Takes the connection's part by hand: whatever execute did not stream itself is added
            // to the writer's text, either the pairs or the ACK line, and finish sends what is
            // left.
            out.text() += answer ? mpd::format_pairs(*answer) : mpd::ack_line(answer.error());
            ASSERT_TRUE(out.finish());
            std::string wire;
            for (const auto& w : stream.writes) wire += w;
            if (!c.some_sent) {
                // Nothing had left: the answer is empty, as for any failed whole read.
                EXPECT_TRUE(answer);
                // finish makes one write even when there is nothing to say, hence a single empty
                // piece.
                EXPECT_EQ(stream.writes, std::vector<std::string>{""});
                continue;
            }
            // More than two pieces show that the answer really went out in parts before the
            // failure.
            EXPECT_GT(stream.writes.size(), 2u);
            EXPECT_TRUE(wire.starts_with("file: /music/1.flac\n"));
            // The last whole entry is the one before the bad row: for 1500 entries it is position
            // 1498 with id 1499. The ACK follows straight after it, so no part of the unreadable
            // entry reaches the client.
            EXPECT_TRUE(wire.ends_with("Pos: " + std::to_string(kEntries - 2) + "\nId: " + std::to_string(kEntries - 1) +
                                       "\nACK [2@0] {" + command + "} queue read failed\n"));
        }
        // Repairs the row, so that the next case fails at its own row alone and the comparison at
        // the end can read the whole queue.
        sql("UPDATE track SET duration_ms = 200000 WHERE id = " + std::to_string(c.bad_track));
    }
    // Read whole again, the same bytes as entry by entry.
    std::string by_id;
    for (std::int64_t id = 1; id <= kEntries; ++id) by_id += wire("playlistid " + std::to_string(id));
    EXPECT_EQ(wire("playlistinfo"), by_id);
}

TEST_F(QueueCommandsTest, ShuffleKeepsTheCurrentEntryFirstAndSavesTheOrderOnce) {
    for (std::int64_t id = 1; id <= 8; ++id) add_track(id);
    queue({1, 2, 3, 4, 5, 6, 7, 8});
    // The cursor on 3 makes track 4 current, so tracks 5 and 6, marked as queued by hand, are
    // expected straight behind it.
    sql("UPDATE queue_item SET queued_by_hand = 1 WHERE track_id IN (5, 6)");
    set_cursor(3);
    ASSERT_EQ(wire("shuffle"), "");
    const std::string saved = setting("queue.preshuffle");
    EXPECT_NE(saved, "<none>");
    const std::string order = queue_tracks();
    // The current entry first, the hand-queued ones after it in their order.
    EXPECT_EQ(order.substr(0, 5), "4,5,6");
    EXPECT_EQ(cursor(), "0");
    // The positions must still run from 0 to 7 without a gap or a repeat after the rows have
    // changed places.
    EXPECT_EQ(one("SELECT group_concat(position, ',') FROM (SELECT position FROM queue_item ORDER BY position)"),
              "0,1,2,3,4,5,6,7");
    // The shuffle option itself is not switched on.
    EXPECT_EQ(setting("player.shuffle"), "false");
    ASSERT_EQ(wire("shuffle"), "");
    // A second shuffle must keep the order saved by the first. Saving again would store the
    // already shuffled order and lose the original one.
    EXPECT_EQ(setting("queue.preshuffle"), saved);
}

TEST_F(QueueCommandsTest, ShuffleOfOneEntryChangesNothing) {
    library_queue(1);
    EXPECT_EQ(wire("shuffle"), "");
    EXPECT_EQ(queue_rows(), "1@0");
    // There was nothing to reorder, so no earlier order is saved either, yet waiting clients are
    // still told.
    EXPECT_EQ(setting("queue.preshuffle"), "<none>");
    EXPECT_EQ(announced(), std::vector<std::string>{"playlist"});
}

TEST_F(QueueCommandsTest, EditsWaitForThePlayersActionLock) {
    library_queue(3);
    for (const char* line : {"clear", "delete 0", "deleteid 1", "move 0 1", "moveid 1 0", "shuffle", "random 1",
                             "repeat 1", "single 1"}) {
        // Earlier lines have changed the queue, so it is rebuilt for each one; deleteid and moveid
        // also need a row with id 1 to succeed.
        sql("DELETE FROM queue_item");
        queue({1, 2, 3});
        // Declared outside the block on purpose: the destructor of a future from std::async waits
        // for its task. Inside the block it would be destroyed while the lock is still held, and
        // the task could never finish.
        std::future<mpd::connection::CommandAnswer> answer;
        {
            const auto held = engine->action_lock();
            // The async policy gives the command its own thread. A deferred call would not start
            // until it was asked for, and the wait below would prove nothing.
            answer = std::async(std::launch::async, [this, line] { return run(line); });
            // Held by another player action: the edit has to wait for it.
            const auto answered = [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
            // Here the wait is meant to run out: an answer within 150 ms means the command went
            // ahead without the lock.
            EXPECT_FALSE(wait_until(answered, std::chrono::milliseconds(150)))
                << line;
            EXPECT_EQ(queue_tracks(), "1,2,3") << line;
        }
        // The lock was released at the end of the block, so the command has to finish now; the
        // limit turns a lasting block into a reported failure.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << line;
        EXPECT_TRUE(answer.get()) << line;
    }
}

}  // namespace
}  // namespace larkspin::test

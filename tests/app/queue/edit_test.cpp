// Queue edits on a real profile database: after every edit the positions are
// 0..n-1 and the stored cursor still names the entry it named before.
#include <gtest/gtest.h>

#include "app/queue/edit/clamp_cursor.hpp"
#include "app/queue/edit/fill.hpp"
#include "app/queue/edit/fill_empty.hpp"
#include "app/queue/edit/insert.hpp"
#include "app/queue/edit/move_item.hpp"
#include "queue_db.hpp"

namespace larkspin {
namespace {

// Runs the queue edits against a real database and reads back the rows and the cursor setting as
// stored. The move and insert tables empty queue_item for each case, refill it from a string of
// letters and compare the resulting order and cursor. The fixture stores the cursor with write
// time 1, so any other time afterwards proves that an edit wrote the row. move_item and fill take
// the pool, while the smaller steps run inside a write transaction that the test opens and
// commits.
class QueueEdit : public test::QueueDb {};

TEST_F(QueueEdit, MoveKeepsPositionsDenseAndTheCursorOnItsEntry) {
    struct Case {
        const char* queue;
        std::int64_t cursor;
        std::int64_t from;
        std::int64_t to;
        const char* order;
        const char* stored_cursor;
    };
    // Moving 3 to 0 in abcde puts d in front and pushes a, b and c up by one, so a cursor of 1 on
    // b becomes 2. Moving 0 to 4 pulls b to e down by one, so a cursor of 2 on c becomes 1.
    // Entries outside the span between the two positions stay where they are.
    const Case cases[] = {
        {"abcde", 1, 3, 0, "dabce", "2"},
        {"abcde", 3, 3, 0, "dabce", "0"},  // the current entry moved
        {"abcde", 2, 0, 4, "bcdea", "1"},
        {"abcde", 4, 4, 1, "aebcd", "1"},
        {"abcde", 0, 1, 3, "acdbe", "0"},  // the cursor is outside the moved span
        {"abcde", 4, 1, 3, "acdbe", "4"},
        {"abc", 1, 9, 0, "cab", "2"},      // from past the end clamps to the last entry
        {"abc", 0, -3, 2, "bca", "2"},     // a negative position clamps to the first
        {"ab", 0, 0, 1, "ba", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        db.exec("DELETE FROM queue_item");
        fill(c.queue, c.cursor);
        // This is a plain insert under a fixed key. It can run again for the next case only
        // because the move has deleted the row, which the last check of the loop confirms.
        set_preshuffle();
        const char before = current();
        ASSERT_TRUE(queue_edit::move_item(pool(), c.from, c.to));
        EXPECT_EQ(order(), c.order);
        EXPECT_TRUE(dense());
        EXPECT_EQ(cursor(), c.stored_cursor);
        EXPECT_EQ(current(), before);
        EXPECT_FALSE(has_preshuffle());
    }
}

TEST_F(QueueEdit, MoveThatChangesNothingWritesNothing) {
    struct Case {
        const char* queue;
        std::int64_t from;
        std::int64_t to;
    };
    // Both positions are clamped before they are compared: in abc, 7 and 9 both become 2, and -1
    // and -5 both become 0. An empty queue has no entry to move, and that counts as success too.
    const Case cases[] = {{"abcde", 1, 1}, {"", 0, 3}, {"abc", 7, 9}, {"abc", -1, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        db.exec("DELETE FROM queue_item");
        // A move that changes nothing leaves the stored order in place, so the row from the
        // previous case has to go before it is inserted again.
        db.exec("DELETE FROM profile_setting WHERE key = 'queue.preshuffle'");
        fill(c.queue, 1);
        set_preshuffle();
        ASSERT_TRUE(queue_edit::move_item(pool(), c.from, c.to));
        EXPECT_EQ(order(), c.queue);
        EXPECT_EQ(cursor(), "1");
        // Comparing the value alone would miss a rewrite of the same number; the unchanged write
        // time shows that the row was not touched.
        EXPECT_EQ(cursor_written_at(), 1);
        EXPECT_TRUE(has_preshuffle());
    }
}

TEST_F(QueueEdit, MoveLeavesAStoredCursorOutsideTheQueueAlone) {
    fill("abc");
    // Position 7 names no entry in a queue of three, so the move has nothing to follow and neither
    // shifts nor clamps the value.
    set_cursor("7");
    ASSERT_TRUE(queue_edit::move_item(pool(), 0, 2));
    EXPECT_EQ(order(), "bca");
    EXPECT_EQ(cursor(), "7");
    set_cursor("zz");  // unreadable counts as 0: the entry at 0 moved, the cursor follows it
    ASSERT_TRUE(queue_edit::move_item(pool(), 0, 1));
    EXPECT_EQ(cursor(), "1");
}

// What play-next does: make room after the current entry and insert there.
TEST_F(QueueEdit, MakeRoomThenInsert) {
    struct Case {
        const char* queue;
        std::int64_t cursor;
        std::int64_t at;
        const char* inserted;
        const char* order;
        const char* stored_cursor;
    };
    // Entries at or after the insert position move back by the number of new ones, and so does the
    // cursor. Room for two at 0 takes d from 3 to 5. Room at 2 with the cursor on 2 also moves the
    // current entry, giving 3, while room at 2 with the cursor on 1 leaves it alone.
    const Case cases[] = {
        {"abcde", 1, 2, "fgh", "abfghcde", "1"},
        {"abcde", 4, 5, "f", "abcdef", "4"},     // at the end: nothing moves
        {"abcde", 3, 0, "fg", "fgabcde", "5"},   // room before the current entry: the cursor follows it
        {"abcde", 2, 2, "f", "abfcde", "3"},
        {"", 0, 0, "ab", "ab", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " +" + c.inserted + " at " + std::to_string(c.at));
        db.exec("DELETE FROM queue_item");
        fill(c.queue, c.cursor);
        const char before = current();
        {
            auto tx = lock_waiters::begin_write(pool());
            ASSERT_TRUE(tx);
            const auto added = ids(c.inserted);
            // The size of the gap must match the number of ids inserted next, or the positions
            // would not be dense. Both steps share one transaction, so the open gap is not
            // committed.
            ASSERT_TRUE(queue::edit::make_room(**tx, c.at, static_cast<std::int64_t>(added.size())));
            ASSERT_TRUE(queue::edit::insert_items(**tx, c.at, added, "manual", std::nullopt, 55, true));
            ASSERT_TRUE(tx->commit());
        }
        EXPECT_EQ(order(), c.order);
        EXPECT_TRUE(dense());
        EXPECT_EQ(cursor(), c.stored_cursor);
        // With an empty queue the fixture gives '-' for the current letter beforehand, and the
        // cursor at 0 names the first new entry afterwards, so there is nothing to compare.
        if (std::string(c.queue).size() > 0) { EXPECT_EQ(current(), before); }
    }
}

TEST_F(QueueEdit, GapFilledInParts) {
    fill("abc", 2);
    auto tx = lock_waiters::begin_write(pool());
    ASSERT_TRUE(tx);
    // Room for three at 1 leaves a at 0 and puts b at 4 and c at 5, with the cursor going from 2
    // to 5. insert_items does not shift rows itself, so f can go to 3 before d and e take 1 and 2.
    ASSERT_TRUE(queue::edit::make_room(**tx, 1, 3));
    ASSERT_TRUE(queue::edit::insert_items(**tx, 3, ids("f"), "manual", std::nullopt, 1, true));
    ASSERT_TRUE(queue::edit::insert_items(**tx, 1, ids("de"), "manual", std::nullopt, 1, true));
    ASSERT_TRUE(tx->commit());
    EXPECT_EQ(order(), "adefbc");
    EXPECT_TRUE(dense());
    EXPECT_EQ(current(), 'c');
}

TEST_F(QueueEdit, InsertedRowsCarryTheirSource) {
    fill("ab");
    auto tx = lock_waiters::begin_write(pool());
    ASSERT_TRUE(tx);
    // Position 2 is the end of the queue, so no room is needed first. The next insert starts at 4,
    // right behind these two rows.
    ASSERT_TRUE(queue::edit::insert_items(**tx, 2, ids("cd"), "playlist", 12, 777, false));
    ASSERT_TRUE(queue::edit::insert_items(**tx, 4, ids("e"), "manual", std::nullopt, 778, true));
    ASSERT_TRUE(tx->commit());
    // Joining a NULL with || gives NULL, which GROUP_CONCAT would skip, so a missing source id is
    // shown as a dash.
    EXPECT_EQ(db.text("SELECT GROUP_CONCAT(source_type || ':' || IFNULL(source_id, '-') || ':' || added_at || ':' || "
                      "queued_by_hand, ' ') FROM (SELECT * FROM queue_item WHERE position >= 2 ORDER BY position)"),
              "playlist:12:777:0 playlist:12:777:0 manual:-:778:1");
}

TEST_F(QueueEdit, ClampCurrentIndex) {
    struct Case {
        std::optional<std::string> stored;  // none: the row is missing
        std::int64_t length;
        std::int64_t result;
        std::string after;
        bool written;
    };
    // The result lies in 0 to length - 1: a stored 9 with four entries gives 3, and text that is
    // not a number counts as 0. A missing row also gives 0, but no row is created for it.
    const Case cases[] = {
        {"9", 4, 3, "3", true},
        {"2", 4, 2, "2", false},
        {"-4", 4, 0, "0", true},
        {"x", 4, 0, "0", true},
        {"+2", 4, 2, "+2", false},  // readable and equal: the text stays as stored
        {std::nullopt, 4, 0, "<none>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("missing"));
        // The fixture's other helpers only update this row, so it is deleted here to make the
        // missing case real and to let the others insert their own text.
        db.exec("DELETE FROM profile_setting WHERE key = 'queue.current_index'");
        if (c.stored)
            db.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) "
                    "VALUES ('queue.current_index', ?, 'int', 1)",
                    *c.stored);
        auto tx = lock_waiters::begin_write(pool());
        ASSERT_TRUE(tx);
        auto clamped = queue::edit::clamp_current_index(**tx, c.length);
        ASSERT_TRUE(clamped) << clamped.error().to_string();
        ASSERT_TRUE(tx->commit());
        EXPECT_EQ(*clamped, c.result);
        EXPECT_EQ(cursor(), c.written ? std::to_string(c.result) : c.after);
        if (c.stored) { EXPECT_EQ(cursor_written_at() != 1, c.written); }
    }
}

TEST_F(QueueEdit, FillEmptyQueue) {
    // A cursor other than 0 and a stored shuffle order are set up first so that the fill can be
    // seen to reset one and drop the other.
    set_cursor("4");
    set_preshuffle();
    auto tx = lock_waiters::begin_write(pool());
    ASSERT_TRUE(tx);
    ASSERT_TRUE(queue::edit::fill_empty_queue(**tx, ids("cab"), "album", 3, 4242));
    ASSERT_TRUE(tx->commit());
    EXPECT_EQ(order(), "cab");
    EXPECT_TRUE(dense());
    EXPECT_EQ(cursor(), "0");
    EXPECT_EQ(cursor_written_at(), 4242);
    // A minimum of 1 means that every row is marked as queued by hand, although the source given
    // is an album.
    EXPECT_EQ(db.integer("SELECT MIN(queued_by_hand) FROM queue_item"), 1);
    EXPECT_EQ(db.text("SELECT value FROM profile_setting WHERE key = 'queue.album_ordered'"), "false");
    EXPECT_FALSE(has_preshuffle());
}

// The entries queued by hand after the cursor are read back by their column
// names and go behind the new start entry with what they were queued from; a
// kept row that does not read as its record fails the fill, which then changes
// nothing.
TEST_F(QueueEdit, FillKeepsTheHandQueuedEntriesAfterTheCursorAsTheyWereQueued) {
    fill("abcd", 1);
    // The cursor is on b, so of the two marked entries a lies before it and is dropped with the
    // rest, while d lies after it and is kept. The new queue is e, then d, then f.
    db.exec("UPDATE queue_item SET queued_by_hand = 1, source_type = 'manual', source_id = NULL, added_at = 77 "
            "WHERE track_id IN (?, ?)",
            track('a'), track('d'));
    const auto started = ids("ef");
    ASSERT_TRUE(queue::edit::fill(pool(), {started, 0, "playlist", 5}));
    EXPECT_EQ(order(), "edf");
    EXPECT_TRUE(dense());
    EXPECT_EQ(db.text("SELECT source_type || '/' || COALESCE(source_id, 'none') || '/' || added_at || '/' || "
                      "queued_by_hand FROM queue_item WHERE position = 1"),
              "manual/none/77/1");

    // Text that is not a number stays text in an SQLite integer column. The row at position 1 is
    // d, still marked by hand and after the cursor, so the next fill has to read it.
    db.exec("UPDATE queue_item SET added_at = 'soon' WHERE position = 1");
    const auto again = ids("gh");
    const auto refused = queue::edit::fill(pool(), {again, 0, "playlist", 5});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("added_at"), std::string::npos) << refused.error().to_string();
    // The old rows are all still there, so a refused fill leaves no half-replaced queue behind.
    EXPECT_EQ(order(), "edf");
}

}  // namespace
}  // namespace larkspin

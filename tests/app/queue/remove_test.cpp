// Removing runs of queue entries on a real profile database.
#include <gtest/gtest.h>

#include "app/queue/remove/remove_range.hpp"
#include "queue_db.hpp"

namespace larkspin {
namespace {

// Removes half-open ranges of positions and reads back the rows, the cursor and its write time. A
// removal that takes entries closes the gap, drops the stored shuffle order and moves the cursor
// with its entry where that entry survives. Looking up a row id then gives the entry's present
// position, since ids stay while positions shift.
class QueueRemove : public test::QueueDb {};

TEST_F(QueueRemove, RemoveRangeClosesTheGapAndKeepsTheCursor) {
    struct Case {
        const char* queue;
        std::int64_t cursor;
        std::int64_t first;
        std::int64_t end;
        std::uint64_t removed;
        const char* order;
        const char* stored_cursor;
        // False when the cursor's number stays the same, in which case the row is not written.
        bool cursor_written;
    };
    // With the cursor on 4, removing [1,3) takes two entries before it, giving 2. A cursor inside
    // the range goes to the range's start, or to the new last entry if the tail went.
    const Case cases[] = {
        {"abcde", 4, 1, 3, 2, "ade", "2", true},
        {"abcde", 2, 1, 3, 2, "ade", "1", true},   // its entry went: the one after the gap
        {"abcde", 0, 1, 3, 2, "ade", "0", false},
        {"abcde", 3, 0, 5, 5, "", "0", true},
        {"abcde", 4, 3, 5, 2, "abc", "2", true},   // the tail with the cursor: the new last entry
        {"abcde", 1, -2, 1, 1, "bcde", "0", true},  // a negative start starts at 0
        {"abcde", 2, 4, 99, 1, "abcd", "2", false},
        {"abcde", 7, 0, 1, 1, "bcde", "3", true},  // a stored cursor past the end is clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " -[" + std::to_string(c.first) + "," + std::to_string(c.end) + ")");
        db.exec("DELETE FROM queue_item");
        fill(c.queue, c.cursor);
        set_preshuffle();
        const std::string before = order();
        auto removed = queue_remove::remove_range(pool(), c.first, c.end);
        ASSERT_TRUE(removed) << removed.error().to_string();
        EXPECT_EQ(*removed, c.removed);
        EXPECT_EQ(order(), c.order);
        EXPECT_TRUE(dense());
        EXPECT_EQ(cursor(), c.stored_cursor);
        EXPECT_EQ(cursor_written_at() != 1, c.cursor_written);
        EXPECT_FALSE(has_preshuffle());
        if (c.cursor < c.first) { EXPECT_EQ(current(), before[static_cast<std::size_t>(c.cursor)]); }
        // The bound of 5 leaves out the case whose cursor is 7, which would index past the saved
        // string. A cursor inside the removed range is not compared, as its entry is gone.
        if (c.cursor >= c.end && c.cursor < 5) {
            EXPECT_EQ(current(), before[static_cast<std::size_t>(c.cursor)]);
        }
    }
}

TEST_F(QueueRemove, EmptyRangeChangesNothing) {
    // The ranges are reversed, past the end, empty, and wholly below 0. The queue is filled once,
    // since none of them may change it.
    const std::pair<std::int64_t, std::int64_t> ranges[] = {{3, 2}, {5, 9}, {2, 2}, {-5, -1}};
    fill("abcde", 3);
    set_preshuffle();
    for (const auto& [first, end] : ranges) {
        auto removed = queue_remove::remove_range(pool(), first, end);
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, 0U) << first << " " << end;
    }
    EXPECT_EQ(order(), "abcde");
    EXPECT_EQ(cursor(), "3");
    EXPECT_EQ(cursor_written_at(), 1);
    EXPECT_TRUE(has_preshuffle());
}

TEST_F(QueueRemove, PositionOfItem) {
    fill("abc");
    const auto id = db.integer("SELECT id FROM queue_item WHERE position = 2");
    ASSERT_TRUE(id);
    ASSERT_TRUE(queue_remove::remove_range(pool(), 0, 1));
    EXPECT_EQ(*queue_remove::position_of_item(pool(), *id), 1);
    // An id that no row has is a successful answer without a position, not an error.
    EXPECT_EQ(*queue_remove::position_of_item(pool(), 999), std::nullopt);
}

}  // namespace
}  // namespace larkspin

// The snapshot and the journal page as the sync pass reads them: defaults of
// the lists and the queue, the required cursors, keys the records do not know.
#include <gtest/gtest.h>

#include "app/remote/sync_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::test {
namespace {

using remote::SyncPage;
using remote::SyncSnapshot;

// Parses short JSON texts with from_json and checks which values the records fill in and which
// texts they refuse. Absent lists become empty and absent flags false, but an absent cursor is an
// error that names the field. A single bad element refuses the whole text, so a caller never gets
// a partly read snapshot or page.
TEST(SyncSnapshotRecord, OnlyTheCursorIsRequired) {
    auto bare = SyncSnapshot::from_json(R"({"cursor":42,"extra":[1]})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->cursor, 42);
    EXPECT_TRUE(bare->playlists.empty() && bare->favorites.empty() && bare->ratings.empty() &&
                bare->history.empty() && bare->shares.empty());
    // An absent or null queue means there is none. An empty object is a queue with defaults, and
    // the replacement stores a row for it.
    EXPECT_FALSE(bare->queue);
    auto null_queue = SyncSnapshot::from_json(R"({"cursor":1,"queue":null})");
    ASSERT_TRUE(null_queue);
    EXPECT_FALSE(null_queue->queue);
    auto empty_queue = SyncSnapshot::from_json(R"({"cursor":1,"queue":{}})");
    ASSERT_TRUE(empty_queue && empty_queue->queue);
    EXPECT_EQ(empty_queue->queue->position_ms, 0);
    EXPECT_TRUE(empty_queue->queue->songs.empty());
    auto missing = SyncSnapshot::from_json(R"({"playlists":[]})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field `cursor`"), std::string::npos) << missing.error();
    // The cursor must be a whole number: 1.5 is refused, not rounded.
    EXPECT_FALSE(SyncSnapshot::from_json(R"({"cursor":1.5})"));
    // "public" may be left out but may not be null, unlike "queue".
    EXPECT_FALSE(SyncSnapshot::from_json(R"({"cursor":1,"playlists":[{"id":"p","name":"n","public":null}]})"));
}

TEST(SyncPageRecord, OnlyTheNextCursorIsRequired) {
    auto bare = SyncPage::from_json(R"({"next_cursor":7})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(bare->changes.empty());
    EXPECT_FALSE(bare->has_more);
    EXPECT_EQ(bare->next_cursor, 7);
    // Without next_cursor the pass could not tell where to go on, so even an empty list of changes
    // does not excuse it.
    auto missing = SyncPage::from_json(R"({"changes":[],"has_more":true})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field `next_cursor`"), std::string::npos) << missing.error();
    // One refused change refuses the page.
    EXPECT_FALSE(SyncPage::from_json(
        R"({"next_cursor":2,"changes":[{"cursor":1,"entity_type":"a","entity_id":"b","action":"c"},{"cursor":2}]})"));
}

}  // namespace
}  // namespace larkspin::test

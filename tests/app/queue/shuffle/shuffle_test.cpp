// Shuffle and restore of the library queue on a real profile database: the
// order each mode writes, the cursor, dense positions and the stored order.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/queue/shuffle/shuffle.hpp"
#include "core/repository/profile_fixture.hpp"

namespace larkspin {
namespace {

using queue::ShuffleMode;

constexpr std::uint64_t kSeed = 42;

class QueueShuffle : public ::testing::Test {
protected:
    void SetUp() override { library_ = db_.library("Main"); }

    // Appends an entry for a new track titled `name`; returns the queue row id.
    std::int64_t add(const std::string& name, std::optional<std::int64_t> album = std::nullopt,
                     std::optional<std::int64_t> track_number = std::nullopt, bool by_hand = false) {
        const std::int64_t track =
            db_.track({.library_id = library_, .title = name, .album_id = album, .track_number = track_number});
        return add_row(track, by_hand);
    }
    std::int64_t add_row(std::int64_t track_id, bool by_hand = false) {
        const std::int64_t position = db_.integer("SELECT COUNT(*) FROM queue_item").value_or(0);
        return db_.insert(
            "INSERT INTO queue_item (track_id, position, source_type, added_at, queued_by_hand)"
            " VALUES (?, ?, 'manual', 1, ?)",
            track_id, position, std::int64_t{by_hand ? 1 : 0});
    }
    std::int64_t album(const std::string& title) { return db_.album(title, std::nullopt); }

    void set_cursor(const std::string& value) {
        db_.exec("UPDATE profile_setting SET value = ? WHERE key = 'queue.current_index'", value);
    }
    std::optional<std::string> cursor() {
        return db_.text("SELECT value FROM profile_setting WHERE key = 'queue.current_index'");
    }
    std::optional<std::string> snapshot() {
        return db_.text("SELECT value FROM profile_setting WHERE key = 'queue.preshuffle'");
    }

    // Titles in position order, checking on the way that the positions are 0 to n-1.
    std::vector<std::string> order() {
        std::vector<std::string> titles;
        auto conn = db_.pool().acquire();
        auto stmt = (*conn)->prepare(
            "SELECT q.position, t.title FROM queue_item q JOIN track t ON t.id = q.track_id ORDER BY q.position");
        std::int64_t expected = 0;
        while (*stmt->step()) {
            EXPECT_EQ(stmt->column_int64(0), expected++) << "positions are not dense";
            titles.push_back(*stmt->column_text(1));
        }
        return titles;
    }
    std::vector<std::int64_t> row_ids() {
        std::vector<std::int64_t> ids;
        auto conn = db_.pool().acquire();
        auto stmt = (*conn)->prepare("SELECT id FROM queue_item ORDER BY position");
        while (*stmt->step()) ids.push_back(stmt->column_int64(0));
        return ids;
    }
    // The title the cursor points at.
    std::string current() {
        const auto titles = order();
        const std::size_t at = std::stoul(*cursor());
        return at < titles.size() ? titles[at] : "";
    }

    void shuffle(ShuffleMode mode, std::uint64_t seed = kSeed) {
        auto done = queue::set_shuffle(db_.pool(), mode, seed);
        ASSERT_TRUE(done) << done.error().to_string();
    }

    std::string ids_json(const std::vector<std::int64_t>& ids) {
        std::string text = R"({"rows":[)";
        for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
        return text + "]}";
    }

    test::ProfileDb db_;
    std::int64_t library_ = 0;
};

using Titles = std::vector<std::string>;

TEST_F(QueueShuffle, TracksPutsTheCurrentEntryFirstAndStoresTheOldOrder) {
    for (const char* name : {"A", "B", "C", "D", "E"}) add(name);
    const auto before = row_ids();
    set_cursor("2");

    shuffle(ShuffleMode::Tracks);
    // C first; A, B, D, E in the order seed 42 gives them.
    EXPECT_EQ(order(), (Titles{"C", "E", "A", "B", "D"}));
    EXPECT_EQ(cursor(), "0");
    EXPECT_EQ(snapshot(), ids_json(before));
    EXPECT_EQ(db_.text("SELECT value_type FROM profile_setting WHERE key = 'queue.preshuffle'"), "string");

    // Off puts back the very rows in their order, the cursor on C again.
    shuffle(ShuffleMode::Off);
    EXPECT_EQ(row_ids(), before);
    EXPECT_EQ(cursor(), "2");
    EXPECT_EQ(snapshot(), std::nullopt);
}

TEST_F(QueueShuffle, HandQueuedEntriesAfterTheCurrentOneStayBehindIt) {
    add("A");
    add("B", std::nullopt, std::nullopt, true);
    add("C");
    add("D", std::nullopt, std::nullopt, true);
    add("F", std::nullopt, std::nullopt, true);
    add("E");
    set_cursor("2");

    shuffle(ShuffleMode::Tracks);
    // B was queued by hand before the cursor: it is shuffled with A and E.
    EXPECT_EQ(order(), (Titles{"C", "D", "F", "A", "E", "B"}));
    EXPECT_EQ(cursor(), "0");
}

TEST_F(QueueShuffle, SameSeedSameOrderOtherSeedAnother) {
    for (int i = 0; i < 12; ++i) add("T" + std::to_string(i));
    const auto original = row_ids();
    shuffle(ShuffleMode::Tracks, 7);
    const auto first = order();
    shuffle(ShuffleMode::Off);
    EXPECT_EQ(row_ids(), original);
    // The by-track shuffle on its own (the MPD server's shuffle calls it
    // directly) gives what turning shuffle on by track gives.
    ASSERT_TRUE(queue::shuffle::shuffle_tracks(db_.pool(), 7));
    EXPECT_EQ(order(), first);
    shuffle(ShuffleMode::Off);
    shuffle(ShuffleMode::Tracks, 8);
    EXPECT_NE(order(), first);
    EXPECT_EQ(order().front(), "T0");
}

TEST_F(QueueShuffle, AlbumsKeepTheirTracksTogetherInAlbumOrder) {
    const std::int64_t x = album("X");
    const std::int64_t y = album("Y");
    add("X1", x, 1);
    add("X2", x, 2);
    add("Y2", y, 2);
    add("Y1", y, 1);
    add("X3", x, 3);
    add("Z", std::nullopt, std::nullopt, true);
    set_cursor("1");

    shuffle(ShuffleMode::Albums);
    // X from X2 on, then its earlier track; Z was queued by hand after X2.
    EXPECT_EQ(order(), (Titles{"X2", "Z", "X3", "X1", "Y1", "Y2"}));
    EXPECT_EQ(cursor(), "0");
}

TEST_F(QueueShuffle, AMistypedNumberInTheRowsFailsTheShuffleAndChangesNothing) {
    const std::int64_t x = album("X");
    add("X1", x, 1);
    add("X2", x, 2);
    add("Y");
    set_cursor("1");
    // A disc number kept as text the column's affinity could not make a number.
    db_.exec("UPDATE track SET disc_number = 'two' WHERE title = 'X2'");

    auto done = queue::set_shuffle(db_.pool(), ShuffleMode::Albums, kSeed);
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().to_string().find("disc_number"), std::string::npos) << done.error().to_string();
    EXPECT_EQ(order(), (Titles{"X1", "X2", "Y"}));
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(snapshot(), std::nullopt);
}

TEST_F(QueueShuffle, AlbumsAreShuffledAsWholes) {
    // Albums A to F of three tracks each, queued in album order; the current
    // entry is on album A. Two entries without album are groups of their own.
    std::map<std::string, std::int64_t> albums;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
        albums[name] = album(name);
        for (int n = 3; n >= 1; --n) add(std::string(name) + std::to_string(n), albums[name], n);
    }
    add("S1");
    add("S2");
    set_cursor("0");  // A3

    shuffle(ShuffleMode::Albums);
    const auto titles = order();
    ASSERT_EQ(titles.size(), 20u);
    EXPECT_EQ((Titles{titles.begin(), titles.begin() + 3}), (Titles{"A3", "A1", "A2"}));
    EXPECT_EQ(cursor(), "0");

    // Each album is contiguous and in track order; the album order is the seed's.
    std::vector<std::string> groups;
    for (std::size_t i = 3; i < titles.size();) {
        const char group = titles[i][0];
        if (group == 'S') {
            groups.push_back(titles[i++]);
            continue;
        }
        for (int n = 1; n <= 3; ++n, ++i) EXPECT_EQ(titles[i], std::string(1, group) + std::to_string(n));
        groups.emplace_back(1, group);
    }
    EXPECT_EQ(groups, (Titles{"D", "S2", "E", "B", "F", "C", "S1"}));
}

TEST_F(QueueShuffle, ReshuffleKeepsTheFirstStoredOrder) {
    const std::int64_t x = album("X");
    for (int n = 1; n <= 4; ++n) add("X" + std::to_string(n), x, n);
    add("L");
    const auto before = row_ids();
    set_cursor("1");

    shuffle(ShuffleMode::Tracks);
    shuffle(ShuffleMode::Albums);
    EXPECT_EQ(snapshot(), ids_json(before));
    EXPECT_EQ(order().front(), "X2");

    shuffle(ShuffleMode::Off);
    EXPECT_EQ(row_ids(), before);
    EXPECT_EQ(current(), "X2");
}

TEST_F(QueueShuffle, ShortQueuesAndNoStoredOrderChangeNothing) {
    // Off with nothing stored leaves the queue and the cursor row alone.
    add("A");
    db_.exec("UPDATE profile_setting SET updated_at = 5 WHERE key = 'queue.current_index'");
    for (ShuffleMode mode : {ShuffleMode::Tracks, ShuffleMode::Albums, ShuffleMode::Off}) {
        shuffle(mode);
        EXPECT_EQ(order(), Titles{"A"});
        EXPECT_EQ(snapshot(), std::nullopt);
    }
    EXPECT_EQ(db_.integer("SELECT updated_at FROM profile_setting WHERE key = 'queue.current_index'"), 5);

    // An empty queue with an order stored: the stored order goes.
    db_.exec("DELETE FROM queue_item");
    db_.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
             "('queue.preshuffle', '{\"rows\":[1]}', 'string', 0)");
    shuffle(ShuffleMode::Off);
    EXPECT_EQ(snapshot(), std::nullopt);
}

TEST_F(QueueShuffle, RestoreCopesWithRowsAddedAndRemovedWhileShuffled) {
    for (const char* name : {"A", "B", "C", "D", "E"}) add(name);
    set_cursor("3");  // D
    shuffle(ShuffleMode::Tracks);
    ASSERT_EQ(order().front(), "D");

    // B goes and F comes without the stored order being dropped (as when rows
    // change between the reads and the write of a restore).
    const auto gone = db_.integer(
        "SELECT q.position FROM queue_item q JOIN track t ON t.id = q.track_id WHERE t.title = 'B'");
    ASSERT_TRUE(gone);
    db_.exec("DELETE FROM queue_item WHERE position = ?", *gone);
    db_.exec("UPDATE queue_item SET position = position + 10000000 - 1 WHERE position > ?", *gone);
    db_.exec("UPDATE queue_item SET position = position - 10000000 WHERE position >= 10000000");
    add("F");
    set_cursor("0");

    shuffle(ShuffleMode::Off);
    EXPECT_EQ(order(), (Titles{"A", "C", "D", "E", "F"}));
    EXPECT_EQ(current(), "D");
    EXPECT_EQ(snapshot(), std::nullopt);

    // The next shuffle stores the queue as it is now; after an edit has dropped
    // the stored order, Off leaves the present order.
    const auto restored = row_ids();
    shuffle(ShuffleMode::Tracks);
    EXPECT_EQ(snapshot(), ids_json(restored));
    const auto shuffled = order();
    db_.exec("DELETE FROM profile_setting WHERE key = 'queue.preshuffle'");
    shuffle(ShuffleMode::Off);
    EXPECT_EQ(order(), shuffled);
}

TEST_F(QueueShuffle, RestoreOfStoredRowIdsAndOfTheOlderTrackIdForm) {
    const std::int64_t t40 = db_.track({.library_id = library_, .title = "forty"});
    const std::int64_t t41 = db_.track({.library_id = library_, .title = "forty-one"});
    const std::int64_t t9 = db_.track({.library_id = library_, .title = "nine"});
    auto store = [&](const std::string& json) {
        db_.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
                 "('queue.preshuffle', ?, 'string', 0) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                 json);
    };
    auto reset_queue = [&](const std::vector<std::int64_t>& tracks) {
        db_.exec("DELETE FROM queue_item");
        std::vector<std::int64_t> ids;
        for (std::int64_t t : tracks) ids.push_back(add_row(t));
        return ids;
    };

    {
        SCOPED_TRACE("track ids [40,41,40] over rows of tracks 41, 40, 40");
        const auto rows = reset_queue({t41, t40, t40});
        set_cursor("2");
        store("[" + std::to_string(t40) + "," + std::to_string(t41) + "," + std::to_string(t40) + "]");
        shuffle(ShuffleMode::Off);
        EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{rows[1], rows[0], rows[2]}));
        EXPECT_EQ(cursor(), "2");
    }
    {
        SCOPED_TRACE("track ids [5,5,9] over rows (10, 5), (11, 9), (12, 5); one track id with no row left");
        const auto rows = reset_queue({t40, t9, t40});
        set_cursor("1");
        store("[" + std::to_string(t40) + "," + std::to_string(t40) + "," + std::to_string(t40) + "," +
              std::to_string(t9) + "," + std::to_string(t41) + "]");
        shuffle(ShuffleMode::Off);
        EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{rows[0], rows[2], rows[1]}));
        EXPECT_EQ(cursor(), "2");
    }
    {
        SCOPED_TRACE("row ids [9,3] while the queue holds 11, 3, 12; repeated ids count once");
        db_.exec("DELETE FROM queue_item");
        const std::int64_t ids[] = {11, 3, 12};
        for (std::int64_t pos = 0; pos < 3; ++pos)
            db_.exec("INSERT INTO queue_item (id, track_id, position, source_type, added_at) VALUES (?, ?, ?, "
                     "'album', 1)",
                     ids[pos], t40, pos);
        set_cursor("7");  // clamped: row 12 is current
        store(R"({"rows":[9,3,3]})");
        shuffle(ShuffleMode::Off);
        EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{3, 11, 12}));
        EXPECT_EQ(cursor(), "2");
        EXPECT_EQ(snapshot(), std::nullopt);
    }
}

TEST_F(QueueShuffle, AnUnreadableStoredOrderFailsAndStays) {
    for (const char* name : {"A", "B", "C"}) add(name);
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"garbage", "preshuffle parse: expected value at line 1 column 1"},
        {"{}", "preshuffle parse: data did not match any variant of untagged enum Preshuffle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        db_.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
                 "('queue.preshuffle', ?, 'string', 0) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                 std::string(c.text));
        auto done = queue::set_shuffle(db_.pool(), ShuffleMode::Off, kSeed);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().to_string(), c.error);
        EXPECT_EQ(snapshot(), c.text);
        EXPECT_EQ(order(), (Titles{"A", "B", "C"}));
    }
}

TEST_F(QueueShuffle, ApplyOrderPlacesUnnamedRowsLastAndFallsBackToTheFirstEntry) {
    const auto a = add("A");
    const auto b = add("B");
    const auto c = add("C");
    const auto d = add("D");
    set_cursor("3");
    // Unknown and repeated ids drop out; D is not named and follows; the current
    // row id is gone, so the cursor goes to the first entry.
    const std::int64_t wanted[] = {c, 999, a, c, b};
    auto done = queue::shuffle::apply_order(db_.pool(), wanted, 999);
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(row_ids(), (std::vector<std::int64_t>{c, a, b, d}));
    EXPECT_EQ(cursor(), "0");
}

}  // namespace
}  // namespace larkspin

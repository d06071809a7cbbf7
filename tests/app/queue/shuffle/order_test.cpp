// The in-memory steps of a shuffle: the random order, the split around the
// current entry, the album groups and the stored order's JSON forms.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "app/queue/shuffle/order.hpp"
#include "app/queue/shuffle/preshuffle.hpp"
#include "app/queue/shuffle/random_order.hpp"

namespace larkspin {
namespace {

using queue::shuffle::Preshuffle;
using queue::shuffle::ShuffleRow;
using queue::shuffle::TrackRow;

TEST(ShuffleRandomOrder, XorShiftAndFisherYatesFromTheBack) {
    // The first output of the 13/7/17 generator from state 1.
    queue::shuffle::XorShift64 random(1);
    EXPECT_EQ(random.next(), 1082269761u);

    // Worked out by hand from the rule: element i-1 swapped with state mod i, i from n down to 2.
    std::vector<int> items(10);
    std::iota(items.begin(), items.end(), 0);
    queue::shuffle::shuffle_in_place(std::span(items), 1);
    EXPECT_EQ(items, (std::vector<int>{2, 3, 0, 7, 4, 8, 6, 9, 5, 1}));

    std::vector<int> one{7};
    queue::shuffle::shuffle_in_place(std::span(one), 1);
    EXPECT_EQ(one, std::vector<int>{7});
    std::vector<int> none;
    queue::shuffle::shuffle_in_place(std::span(none), 1);
    EXPECT_TRUE(none.empty());
}

TEST(ShuffleSplit, HandQueuedEntriesAfterTheCurrentOneArePinned) {
    // A B C D E with B and D queued by hand, cursor on C: B is before the cursor.
    const std::vector<TrackRow> rows{{1, 10, false}, {2, 20, true}, {3, 30, false}, {4, 40, true}, {5, 50, false}};
    const auto split = queue::shuffle::split_at_current(rows, 2);
    EXPECT_EQ(split.current, 3);
    EXPECT_EQ(split.pinned, std::vector<std::int64_t>{4});
    EXPECT_EQ(split.rest, (std::vector<std::int64_t>{1, 2, 5}));

    const auto at_end = queue::shuffle::split_at_current(rows, 4);
    EXPECT_EQ(at_end.current, 5);
    EXPECT_TRUE(at_end.pinned.empty());
    EXPECT_EQ(at_end.rest, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

ShuffleRow album_row(std::int64_t id, std::optional<std::int64_t> album, std::optional<std::int64_t> disc,
                     std::optional<std::int64_t> track) {
    return ShuffleRow{id, id * 10, false, id, album, disc, track};
}

TEST(ShuffleGroups, AlbumsInOrderOfFirstRowTurnedAtTheCurrentEntry) {
    struct Case {
        const char* name;
        std::vector<ShuffleRow> rows;
        std::int64_t current;
        std::vector<std::vector<std::int64_t>> groups;
    };
    const std::vector<Case> cases{
        // X1 X2 Y2 Y1 X3 (album 1 = X, 2 = Y), current X2.
        {"turned album first",
         {album_row(1, 1, 1, 1), album_row(2, 1, 1, 2), album_row(3, 2, 1, 2), album_row(4, 2, 1, 1),
          album_row(5, 1, 1, 3)},
         2,
         {{2, 5, 1}, {4, 3}}},
        // A1 A2 B1 X A3 B2, X without album, current A2.
        {"row without album alone",
         {album_row(1, 1, 1, 1), album_row(2, 1, 1, 2), album_row(3, 2, 1, 1), album_row(4, std::nullopt, 1, 1),
          album_row(5, 1, 1, 3), album_row(6, 2, 1, 2)},
         2,
         {{2, 5, 1}, {3, 6}, {4}}},
        // Disc 2 track 1, disc 1 track 3, disc 1 track 1, disc 1 without a track
        // number, no disc with track 1, and a tie kept in queue order.
        {"disc and track order",
         {album_row(1, 7, 2, 1), album_row(2, 7, 1, 3), album_row(3, 7, 1, 1), album_row(4, 7, 1, std::nullopt),
          album_row(5, 7, std::nullopt, 1), album_row(6, 7, 1, 3)},
         3,
         {{3, 2, 6, 4, 1, 5}}},
        // The current entry is the second group's: that group comes first.
        {"current in a later group",
         {album_row(1, 1, 1, 1), album_row(2, 2, 1, 1), album_row(3, 2, 1, 2), album_row(4, 3, 1, 1)},
         3,
         {{3, 2}, {1}, {4}}},
        // No row has the current id: the first group stays first, unturned.
        {"current not among the rows",
         {album_row(1, 1, 1, 2), album_row(2, 1, 1, 1), album_row(3, 2, 1, 1)},
         99,
         {{2, 1}, {3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queue::shuffle::group_by_album(c.rows, c.current), c.groups);
    }
}

TEST(ShufflePreshuffle, WrittenCompactAndReadInBothForms) {
    EXPECT_EQ(Preshuffle(Preshuffle::Rows{{12, 5, 7}}).to_json(), R"({"rows":[12,5,7]})");
    EXPECT_EQ(Preshuffle(Preshuffle::TrackIds{40, 41, 40}).to_json(), "[40,41,40]");

    struct Case {
        const char* text;
        std::optional<Preshuffle> parsed;  // none: an error
        const char* error;
    };
    const Case cases[] = {
        {R"({"rows":[12,5,7]})", Preshuffle(Preshuffle::Rows{{12, 5, 7}}), ""},
        {" {\"rows\" : [] }\r\n\t", Preshuffle(Preshuffle::Rows{{}}), ""},
        {R"({"rows":[1],"other":true})", Preshuffle(Preshuffle::Rows{{1}}), ""},
        {"[40,41,40]", Preshuffle(Preshuffle::TrackIds{40, 41, 40}), ""},
        {"[-9223372036854775808]", Preshuffle(Preshuffle::TrackIds{INT64_MIN}), ""},
        {"{}", std::nullopt, "data did not match any variant of untagged enum Preshuffle"},
        {R"({"rows":["a"]})", std::nullopt, "data did not match any variant of untagged enum Preshuffle"},
        {R"({"rows":[1],"rows":[2]})", std::nullopt, "data did not match any variant of untagged enum Preshuffle"},
        {"[1.5]", std::nullopt, "data did not match any variant of untagged enum Preshuffle"},
        {"[9223372036854775808]", std::nullopt, "data did not match any variant of untagged enum Preshuffle"},
        {"[1] x", std::nullopt, "trailing characters at line 1 column 5"},
        {"garbage", std::nullopt, "expected value at line 1 column 1"},
        {"", std::nullopt, "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = Preshuffle::from_json(c.text);
        if (c.parsed) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, *c.parsed);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace larkspin

// Which track numbers and discs of an album are missing, from the numbers its
// tracks carry.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/library/browse/album_completeness.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/wire.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::inventory {
namespace {

using Rows = std::vector<CompletenessSlot>;

// Rows of one disc with the given track numbers and an optional track total.
Rows on_disc(std::optional<std::int64_t> disc, std::vector<std::int64_t> tracks,
             std::optional<std::int64_t> track_total = std::nullopt,
             std::optional<std::int64_t> disc_total = std::nullopt) {
    Rows rows;
    // The slot's fields are disc, track, track total and disc total. They have the same optional
    // integer type, so swapping two would still compile and only change the verdicts. Both totals
    // are repeated on each row, as tags on the tracks would be.
    for (auto t : tracks) rows.push_back(CompletenessSlot{disc, t, track_total, disc_total});
    return rows;
}

Rows join(std::initializer_list<Rows> parts) {
    Rows all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct CompletenessCase {
    std::string name;
    Rows rows;
    std::string json;
};

// Missing numbers are reported only while they do not outnumber the present ones: tracks 1 to 3
// with a total of 5 lack 4 and 5 and are reported, but 1 and 2 with the same total lack three and
// are not. The at_the_ends flag is false for a gap between present numbers, and true when the
// start is missing or the total reaches past the last track.
TEST(DiscLayoutTest, JudgesGapsPerDiscAndMissingDiscs) {
    const std::string none = R"({"discs":[],"missing_discs":[]})";
    // Conflicting totals are dropped for good: after 5, 6 and 5 again, tracks 1 to 3 count as
    // whole, although a total of 5 would have reported 4 and 5. A disc may also start above 1:
    // disc 2 with 11 to 20 continues disc 1's 1 to 10, and a lone disc 3 with 5, 6 and 8 lacks
    // just 7. One unnumbered track on a disc silences its gaps.
    const std::vector<CompletenessCase> cases = {
        {"nothing", {}, none},
        {"gap inside", on_disc(std::nullopt, {1, 2, 4}), R"({"discs":[{"disc":1,"tracks":[3],"at_the_ends":false}],"missing_discs":[]})"},
        {"gap inside, two gaps", on_disc(1, {1, 2, 4, 5}), R"({"discs":[{"disc":1,"tracks":[3],"at_the_ends":false}],"missing_discs":[]})"},
        {"start missing", on_disc(1, {2, 3, 4}), R"({"discs":[{"disc":1,"tracks":[1],"at_the_ends":true}],"missing_discs":[]})"},
        {"total beyond the last", on_disc(1, {1, 2, 3}, 5), R"({"discs":[{"disc":1,"tracks":[4,5],"at_the_ends":true}],"missing_discs":[]})"},
        {"totals disagree", join({on_disc(1, {1, 2}, 5), on_disc(1, {3}, 6)}), none},
        {"disagreement sticks", join({on_disc(1, {1}, 5), on_disc(1, {2}, 6), on_disc(1, {3}, 5)}), none},
        {"too sparse with a total", on_disc(1, {1, 2}, 5), none},
        {"too sparse", on_disc(1, {2, 9}), none},
        {"one numbered track", on_disc(1, {3}), none},
        {"an unnumbered track", join({on_disc(1, {1, 2, 4}), Rows{{1, std::nullopt, {}, {}}}}), none},
        {"numbers out of range are unnumbered", join({on_disc(1, {1, 2, 4}), on_disc(1, {0})}), none},
        {"10000 is unnumbered too", join({on_disc(1, {1, 2, 4}), on_disc(1, {10000})}), none},
        {"numbering runs on across discs", join({on_disc(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                                                 on_disc(2, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20})}), none},
        {"second disc restarts and misses its first",
         join({on_disc(1, {1, 2, 3}), on_disc(2, {2, 3, 4})}),
         R"({"discs":[{"disc":2,"tracks":[1],"at_the_ends":true}],"missing_discs":[]})"},
        {"a lone later disc starts at its smallest number", on_disc(3, {5, 6, 8}),
         R"({"discs":[{"disc":3,"tracks":[7],"at_the_ends":false}],"missing_discs":[]})"},  // 2 missing > 1 present
        {"disc 1 and 3 with disc total 3", join({on_disc(1, {1, 2, 3, 4, 5}, {}, 3), on_disc(3, {1, 2, 3, 4, 5}, {}, 3)}),
         R"({"discs":[],"missing_discs":[2]})"},
        {"discs 1 and 8: too many missing", join({on_disc(1, {1, 2}), on_disc(8, {1, 2})}), none},
        {"missing discs need a judged disc", join({on_disc(1, {1}), on_disc(3, {1})}), none},
        {"disc 0 and 12000 count as disc 1", join({on_disc(0, {1, 2}), on_disc(12000, {4})}),
         R"({"discs":[{"disc":1,"tracks":[3],"at_the_ends":false}],"missing_discs":[]})"},
        {"copies collapse", join({on_disc(1, {1, 1, 2, 2, 4})}),
         R"({"discs":[{"disc":1,"tracks":[3],"at_the_ends":false}],"missing_discs":[]})"},
        // On a multi-disc album a total equal to the count of all numbered tracks is
        // the album's total, not the disc's.
        {"album-wide total ignored", join({on_disc(1, {1, 2, 3}, 6), on_disc(2, {1, 2, 3}, 6)}), none},
        {"disc total on several discs", join({on_disc(1, {1, 2, 3}, 4), on_disc(2, {1, 2, 3, 4})}),
         R"({"discs":[{"disc":1,"tracks":[4],"at_the_ends":true}],"missing_discs":[]})"},
        {"an empty disc breaks the run-on", join({on_disc(1, {1, 2, 3}), Rows{{2, std::nullopt, {}, {}}},
                                                  on_disc(3, {4, 5, 7})}),
         R"({"discs":[{"disc":3,"tracks":[6],"at_the_ends":false}],"missing_discs":[]})"},
    };
    // The whole JSON text is compared, so key order and empty lists count as well as the numbers.
    for (const auto& c : cases) EXPECT_EQ(wire::to_json(compute_completeness(c.rows)), c.json) << c.name;
}

// A slot is read from a result row by column name, whatever the column order; a
// numbering column that holds no number fails the read, naming the first such column.
TEST(DiscLayoutTest, SlotsAreReadFromAResultRowByName) {
    // Declared before the connection, so it is destroyed after it and the database's directory
    // outlives the open file.
    test::TempDir tmp;
    auto conn = db::SqliteConnection::open(tmp.path() / "slots.db");
    ASSERT_TRUE(conn) << conn.error().message;
    // The statement is stepped once, because the columns can be read only while it stands on a
    // row. The checks are EXPECT since a gtest ASSERT returns nothing and would not compile in a
    // lambda that returns a value.
    const auto slot_of = [&](std::string_view sql) -> tl::expected<CompletenessSlot, DatabaseError> {
        auto stmt = (*conn)->prepare(sql);
        EXPECT_TRUE(stmt) << sql;
        auto row = stmt->step();
        EXPECT_TRUE(row && *row) << sql;
        return completeness_slot_from_row(*stmt);
    };
    // The columns are out of field order and an id sits among them: a read by position would take
    // 12 for the disc number. NULL must arrive as an empty optional, not as 0.
    const auto slot =
        slot_of("SELECT 12 AS track_total, NULL AS disc_number, 1 AS id, 3 AS track_number, NULL AS disc_total");
    ASSERT_TRUE(slot) << slot.error().message;
    EXPECT_EQ(slot->disc_number, std::nullopt);
    EXPECT_EQ(slot->track_number, 3);
    EXPECT_EQ(slot->track_total, 12);
    EXPECT_EQ(slot->disc_total, std::nullopt);

    // Two columns hold text here, track_number and track_total; the error has to name the first of
    // them.
    const auto bad = slot_of("SELECT 1 AS disc_number, 'two' AS track_number, 'x' AS track_total, 1 AS disc_total");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("track_number"), std::string::npos) << bad.error().message;
}

}  // namespace
}  // namespace larkspin::library::inventory

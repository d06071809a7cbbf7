// The sort arguments of the plain track list as the interface sends them: which
// texts pick a key and a direction, and which fall back to the defaults.
#include "app/library/tracks/track_sort.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace larkspin::library::browse {
namespace {

using Opt = std::optional<std::string>;

TEST(TrackSortArguments, KeysMatchExactlyAndDirectionsFoldAsciiOnly) {
    struct Case {
        Opt order_by;
        Opt direction;
        TrackOrder order;
        std::optional<SortDirection> expected_direction;
    };
    const std::vector<Case> cases{
        {"title", std::nullopt, TrackOrder::Title, std::nullopt},
        {"artist", "asc", TrackOrder::Artist, SortDirection::Asc},
        {"album", "DeSc", TrackOrder::Album, SortDirection::Desc},
        {"duration_ms", "ASC", TrackOrder::Duration, SortDirection::Asc},
        {"year", "descending", TrackOrder::Year, std::nullopt},
        {"added_at", "", TrackOrder::AddedAt, std::nullopt},
        {"rating", "desc", TrackOrder::Rating, SortDirection::Desc},
        // A long s is no ASCII "s": only A to Z fold.
        {"title", "de\xC5\xBF" "c", TrackOrder::Title, std::nullopt},
        // Keys are compared byte for byte, letter case included.
        {"Title", "desc", TrackOrder::Default, std::nullopt},
        {"duration", std::nullopt, TrackOrder::Default, std::nullopt},
        {std::nullopt, "desc", TrackOrder::Default, std::nullopt},
    };
    for (const auto& c : cases) {
        const TrackSort sort = parse_track_sort(c.order_by, c.direction);
        EXPECT_EQ(sort.order, c.order) << c.order_by.value_or("(none)") << " " << c.direction.value_or("(none)");
        EXPECT_EQ(sort.direction, c.expected_direction)
            << c.order_by.value_or("(none)") << " " << c.direction.value_or("(none)");
    }
}

}  // namespace
}  // namespace larkspin::library::browse

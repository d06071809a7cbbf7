/*
 * Checks that parse_range reads N, N: and N:M into an MpdRange and gives none for any other form
 * in the table.
 */
#include "app/mpd/range_argument.hpp"

#include <gtest/gtest.h>

namespace larkspin::mpd {
namespace {

TEST(MpdParseRange, ReadsPositionsAndRangesAndRefusesEverythingElse) {
    struct Case {
        std::string_view argument;
        std::optional<MpdRange> want;
    };
    // Numbers have 32 bits: 4294967295 is taken as a position and as an end, and 4294967296 is
    // refused, not wrapped to 0. The start is required but the end is not, so "3:" is open-ended
    // while ":7" is refused. Each number may have one plus of its own, and spaces around the
    // argument are not trimmed.
    const Case cases[] = {
        {"5", MpdRange::single(5)},
        {"+5", MpdRange::single(5)},
        {"007", MpdRange::single(7)},
        {"3:7", MpdRange::range(3, 7)},
        {"3:", MpdRange::from(3)},
        {"7:3", MpdRange::range(7, 3)},  // the command decides what a reversed range means
        {"+3:+7", MpdRange::range(3, 7)},
        {"4294967295", MpdRange::single(4294967295U)},
        {"0:4294967295", MpdRange::range(0, 4294967295U)},
        {"4294967296", std::nullopt},
        {"1:4294967296", std::nullopt},
        {":7", std::nullopt},
        {":", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"3:-", std::nullopt},
        {"3:+", std::nullopt},
        {"3:-1", std::nullopt},
        {"1:2:3", std::nullopt},
        {"3:x", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("argument \"") + std::string(c.argument) + "\"");
        EXPECT_EQ(parse_range(c.argument), c.want);
    }
}

}  // namespace
}  // namespace larkspin::mpd

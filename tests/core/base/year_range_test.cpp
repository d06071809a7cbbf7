#include "core/base/year_range.hpp"
#include "support/time_zone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace larkspin {
namespace {

using test::ScopedTimeZone;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(YearRange, LocalMidnightsOfTheTwoNewYearDays) {
    struct Case {
        const char* zone;
        std::int32_t year;
        std::int64_t start, end;
    };
    const Case cases[] = {
        // 2023-12-31 23:00 UTC to 2024-12-31 23:00 UTC
        {"<+01>-1", 2024, 1'704'063'600'000, 1'735'686'000'000},
        {"UTC0", 2024, 1'704'067'200'000, 1'735'689'600'000},
        {"UTC0", 1970, 0, 31'536'000'000},
        {"UTC0", 1969, -31'536'000'000, 0},
        {"UTC0", 40000, 0, kMax},             // outside the calendar
        {"UTC0", 32767, 971'859'427'200'000, kMax},  // the end year is outside
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        const auto [start, end] = wrapped::year_range(c.year);
        EXPECT_EQ(start, c.start) << c.zone << " " << c.year;
        EXPECT_EQ(end, c.end) << c.zone << " " << c.year;
    }
}

TEST(YearRange, AMidnightSkippedByAClockChangeFallsBack) {
    // Summer time starts at 00:00 on 1 January: the clocks jump to 01:00, so
    // local midnight of that day never happens.
    ScopedTimeZone zone("<+00>0<+01>-1,J1/0,J180/0");
    const auto [start, end] = wrapped::year_range(2024);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, kMax);
}

}  // namespace
}  // namespace larkspin

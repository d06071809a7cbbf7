// The month buckets of the play-history chart, in time zones set for the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/library/history/month_buckets.hpp"

namespace larkspin::library::history {
namespace {

// Sets TZ for the test's lifetime.
class MonthZone {
public:
    explicit MonthZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~MonthZone() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(MonthBuckets, ParsesYearAndMonthWithFallbacks) {
    const std::vector<std::pair<std::string, MonthBucket>> cases = {
        {"2026-02", {2026, 2}}, {"+2026-+03", {2026, 3}}, {"-0044-03", {-44, 3}}, {"", {1970, 1}},
        {"abcd-05", {1970, 5}}, {"2026", {2026, 1}},      {"2026-x", {2026, 1}},  {"2026--3", {2026, 1}},
        {"2026-13", {2026, 13}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_month_bucket(text), expected) << text;
}

TEST(MonthBuckets, StartIsLocalMidnightOfTheFirst) {
    {
        const MonthZone zone("UTC-2");  // two hours east of UTC
        EXPECT_EQ(month_start_ms(2026, 2), 1'769'896'800'000);  // 2026-01-31T22:00:00Z
    }
    {
        const MonthZone zone("UTC0");
        EXPECT_EQ(month_start_ms(2026, 2), 1'769'904'000'000);
        EXPECT_EQ(month_start_ms(2026, 13), 0);
        EXPECT_EQ(month_start_ms(2026, 0), 0);
    }
    {
        // Daylight time from 1 March 00:00 (midnight skipped) to 1 November 01:00
        // (back to 00:00: midnight happens twice, the earlier one counts).
        const MonthZone zone("AAA0BBB,J60/0,J305/1");
        EXPECT_EQ(month_start_ms(2026, 3), 0);
        EXPECT_EQ(month_start_ms(2026, 11), 1'793'487'600'000);  // 2026-10-31T23:00:00Z
        EXPECT_EQ(month_start_ms(2026, 1), 1'767'225'600'000);   // 2026-01-01T00:00:00Z
    }
}

}  // namespace
}  // namespace larkspin::library::history

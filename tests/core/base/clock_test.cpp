/*
 * Exercises the clock functions against the real system clock and against scoped replacements,
 * then the expiry and period calculations that start from the current time. A ScopedTestClock or
 * ScopedTestSleep holds for its enclosing block and the real behaviour returns when it is
 * destroyed, so each test keeps its replacement local. The program stop is raised only inside the
 * body handed to test::in_child.
 */
#include "core/base/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "core/base/program_stop.hpp"
#include "support/in_child.hpp"

namespace larkspin {
namespace {

constexpr std::int64_t kDay = 86'400'000;

std::int64_t system_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(Clock, RealClockIsUnixMilliseconds) {
    // The reading is taken between two system readings in whole milliseconds, so the bounds are
    // inclusive: all three may fall in the same millisecond.
    const auto before = system_ms();
    const auto now = clock::now_ms();
    const auto after = system_ms();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(Clock, TestClockReplacesBothReadingsUntilItEnds) {
    {
        clock::ScopedTestClock test(1'000);
        EXPECT_EQ(clock::now_ms(), 1'000);
        EXPECT_EQ(clock::monotonic_ms(), 1'000);
        test.advance(250);
        EXPECT_EQ(clock::now_ms(), 1'250);
        // This moves time backwards, from 1250 to 5, and monotonic_ms follows: under a test clock
        // it promises no forward order.
        test.set(5);
        EXPECT_EQ(clock::monotonic_ms(), 5);
    }
    EXPECT_GT(clock::now_ms(), 1'600'000'000'000);  // the real clock again
}

// A replaced pause is seen from every thread and returns without waiting; once the
// replacement ends, the pause waits again.
TEST(Clock, TestSleepReplacesThePauseOnEveryThreadUntilItEnds) {
    using namespace std::chrono_literals;
    std::vector<std::chrono::milliseconds> seen;
    {
        // The clock comes before the sleep because the sleep's callback advances it; destruction
        // runs in reverse, so the callback is gone before the clock it refers to.
        clock::ScopedTestClock time(0);
        clock::ScopedTestSleep sleep([&](std::chrono::milliseconds d) {
            seen.push_back(d);
            time.advance(d.count());
        });
        const auto started = std::chrono::steady_clock::now();
        clock::sleep_for(1h);
        // Joining at once orders this thread's push_back before the later reads of seen, which has
        // no lock of its own.
        std::thread([] { clock::sleep_for(30min); }).join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        // One hour from this thread and 30 minutes from the other, added to a start of 0, make
        // 5,400,000 ms.
        EXPECT_EQ(clock::monotonic_ms(), (90min / 1ms));
    }
    EXPECT_EQ(seen, (std::vector<std::chrono::milliseconds>{1h, 30min}));
    const auto started = std::chrono::steady_clock::now();
    clock::sleep_for(20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
}

// The pause between a long task's steps runs its length while the program runs
// and ends when the program's stop is raised; after it, it does not wait at all.
TEST(Clock, APauseBetweenStepsEndsWhenTheProgramStops) {
    using namespace std::chrono_literals;
    test::in_child([](const std::filesystem::path&) {
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(clock::pause_unless_stopping(20ms));
        EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);

        started = std::chrono::steady_clock::now();
        std::thread stopper([] {
            std::this_thread::sleep_for(50ms);
            base::request_program_stop();
        });
        // An EXPECT lets the test go on to the join; returning early would destroy a joinable
        // thread, which calls std::terminate.
        EXPECT_FALSE(clock::pause_unless_stopping(1h));
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_TRUE(base::program_stop_requested());
        EXPECT_FALSE(clock::pause_unless_stopping(1h));
    });
}

TEST(Clock, ExpiryAfterSecs) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t now, seconds;
        std::optional<std::int64_t> want;
    };
    // Zero or negative seconds give no expiry. kMax / 1000 is the largest count whose milliseconds
    // fit, ending 807 below kMax; one more overflows the product, while kMax - 500 plus 1000
    // overflows only the sum.
    const Case cases[] = {
        {1'700'000'000'000, 3600, 1'700'003'600'000},
        {1'700'000'000'000, 1, 1'700'000'001'000},
        {1'700'000'000'000, 0, std::nullopt},
        {1'700'000'000'000, -5, std::nullopt},
        {0, kMax / 1000 + 1, std::nullopt},        // seconds × 1000 overflows
        {0, kMax / 1000, kMax / 1000 * 1000},      // just fits
        {kMax - 500, 1, std::nullopt},             // the sum overflows
    };
    for (const auto& c : cases) {
        clock::ScopedTestClock test(c.now);
        EXPECT_EQ(clock::expiry_after_secs(c.seconds), c.want) << c.now << " + " << c.seconds << " s";
    }
}

TEST(Stats, PeriodStart) {
    const std::int64_t now = 1'709'251'200'000;  // 2024-03-01, a leap year: "1y" is still 365 days
    clock::ScopedTestClock test(now);
    // A range is matched exactly: a wrong case, a leading space, an empty text or an unlisted
    // length such as 14d falls back to 30 days, whereas "all" has no start.
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"7d", now - 7 * kDay},    {"30d", now - 30 * kDay}, {"90d", now - 90 * kDay},
        {"1y", now - 365 * kDay},  {"all", std::nullopt},    {"14d", now - 30 * kDay},
        {"", now - 30 * kDay},     {"7D", now - 30 * kDay},  {"ALL", now - 30 * kDay},
        {" 7d", now - 30 * kDay},
    };
    for (const auto& [range, want] : cases) EXPECT_EQ(stats::period_start_ms(range), want) << "'" << range << "'";
    EXPECT_EQ(*stats::period_start_ms("1y"), now - 31'536'000'000);
}

}  // namespace
}  // namespace larkspin
